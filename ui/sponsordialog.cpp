#include "sponsordialog.h"

#include "pictures.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

SponsorDialog::SponsorDialog()
{
    usePictures();
    setWindowFlags(Qt::CustomizeWindowHint);
    resize(kSide, kSide);
    setWindowTitle(QStringLiteral("赞助作者"));

    m_picture = new QLabel(this);
    m_picture->setPixmap(
        QPixmap(QStringLiteral(":/wx.jpg")).scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_picture->move(0, 0);
    m_picture->adjustSize();

    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setGeometry(286, 30, 50, 30);
    m_close->setStyleSheet(QString::fromLatin1(kButtonStyle));
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
}

QLabel *SponsorDialog::link(QWidget *parent)
{
    auto *link = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:red\">赞助</a>"), parent);
    link->setAccessibleName(QStringLiteral("赞助"));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setFont(QFont(QStringLiteral("Roman times"), 12, QFont::Bold));
    return link;
}
