#include "programactions.h"

#include "savedwatch.h"

#include <QAbstractButton>
#include <QAction>

ProgramActions::ProgramActions(SavedWatch &watch, QObject *parent)
    : QObject(parent)
    , m_savedList(new QAction(QStringLiteral("我的号码…"), this))
    , m_checkNow(new QAction(QStringLiteral("立即检查"), this))
    , m_record(new QAction(QStringLiteral("短信记录…"), this))
    , m_sites(new QAction(QStringLiteral("网站…"), this))
{
    m_sites->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    m_sites->setShortcutContext(Qt::ApplicationShortcut);
    m_checkNow->setToolTip(QStringLiteral("现在读取每个收藏号码的短信"));
    connect(m_checkNow, &QAction::triggered, &watch, &SavedWatch::checkNow);
    const auto enable = [this, &watch] { m_checkNow->setEnabled(watch.canCheckNow()); };
    connect(&watch, &SavedWatch::statusChanged, m_checkNow, enable);
    enable();
    m_record->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    m_record->setShortcutContext(Qt::WindowShortcut);
}

void ProgramActions::mirror(QAbstractButton *button, QAction *action)
{
    button->setText(action->text());
    const auto show = [button, action] { button->setEnabled(action->isEnabled()); };
    show();
    // The button is the connection's context, so the connection ends with it. Only the enabled
    // state is followed; the text was copied once.
    QObject::connect(action, &QAction::changed, button, show);
    QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
}
