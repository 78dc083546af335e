/*
 * Shows a picture with a close button laid over it, and offers the link and the about box as
 * static helpers.
 */
#include "sponsordialog.h"

#include "pictures.h"

#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

SponsorDialog::SponsorDialog()
{
    usePictures();
    // The flag alone, with no title hint beside it, drops the title bar and its buttons.
    setWindowFlags(Qt::CustomizeWindowHint);
    resize(kSide, kSide);
    setWindowTitle(QStringLiteral("赞助作者"));

    m_picture = new QLabel(this);
    m_picture->setPixmap(
        QPixmap(QStringLiteral(":/wx.jpg")).scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_picture->move(0, 0);
    m_picture->adjustSize();

    m_close = new QPushButton(QStringLiteral("关闭"), this);
    // Placed by hand, as there is no layout: x 286 to 336 and y 30 to 60 lie inside the 430 pixel
    // card, and being created after the picture it is stacked above it.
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

void SponsorDialog::about(QWidget *parent)
{
    QMessageBox::information(parent, QStringLiteral("关于软件"),
                             QStringLiteral("本软件临时手机号码采集于网络！，一次可以采集30个号码，软件没有采用多线程，"
                                            "采集的时候不要拖动窗口,具体用途大家都明白! "
                                            "如果觉得软件不错，请赞助作者，谢谢！Talmerig by：vesko"));
}
