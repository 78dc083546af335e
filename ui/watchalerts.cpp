#include "watchalerts.h"

#include "placement.h"
#include "savedwatch.h"
#include "trace.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

WatchAlerts::WatchAlerts(QWidget *window, SavedWatch &watch, const QString &title)
    : QObject(window)
    , m_window(window)
{
    connect(&watch, &SavedWatch::news, this, &WatchAlerts::tell);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        m_tray->setToolTip(title);
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, &WatchAlerts::open);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                open();
        });
        m_tray->show();
    } else {
        static bool said = false;
        if (!said)
            trace(kTraceNoTray, {QStringLiteral("新短信只在“我的号码”列表里标出，并闪烁任务栏")});
        said = true;
    }
}

void WatchAlerts::tell(const QList<WatchNews> &round)
{
    if (m_hidden || round.isEmpty())
        return;
    m_numbers.clear();
    QStringList lines;
    for (auto it = round.rbegin(); it != round.rend(); ++it) {
        m_numbers << it->number;
        lines << alertLine(*it);
    }
    const QString title = round.size() == 1 ? QStringLiteral("收藏的号码收到新短信")
                                            : QStringLiteral("%1 个收藏的号码收到新短信").arg(round.size());
    // A tray message holds a few lines.
    constexpr int kLines = 3;
    if (lines.size() > kLines)
        lines = lines.mid(0, kLines) << QStringLiteral("…");
    const QString text = lines.join(QLatin1Char('\n'));
    if (m_tray)
        m_tray->showMessage(title, text, QApplication::windowIcon());
    QApplication::alert(m_window);
    emit told(title, text);
}

void WatchAlerts::hide()
{
    m_hidden = true;
    if (m_tray)
        m_tray->hide();
}

void WatchAlerts::open()
{
    if (m_numbers.size() == 1) {
        emit readWanted(m_numbers.first());
    } else if (m_numbers.size() > 1) {
        emit listWanted();
    } else {
        bringForward(m_window);
    }
}

void WatchAlerts::setMenu(QMenu *menu)
{
    if (m_tray)
        m_tray->setContextMenu(menu);
}

void WatchAlerts::say(const QString &title, const QString &text)
{
    if (!m_tray)
        return;
    m_numbers.clear();
    m_tray->showMessage(title, text, QApplication::windowIcon());
}
