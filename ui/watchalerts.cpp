/*
 * Turns the saved-number watch's signals into tray messages, a tray icon state and signals of its
 * own. A round of news goes through tell(), which keeps the numbers and any single code; a later
 * click reaches open(), which picks its action from what was kept. say() empties that memory when
 * it shows a message, so both kinds of message share one click handler. Without a tray m_tray
 * stays null, and the signals and the taskbar alert still go out.
 */
#include "watchalerts.h"

#include "clipboard.h"
#include "placement.h"
#include "savedwatch.h"
#include "trace.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// The window's icon, greyed as a disabled one is.
QIcon heldUpIcon()
{
    const QIcon icon = QApplication::windowIcon();
    QIcon greyed;
    // The disabled look is added under the default normal mode, so the icon appears grey when
    // drawn as an ordinary enabled one.
    for (const int side : {16, 20, 24, 32, 48, 64})
        greyed.addPixmap(icon.pixmap(side, side, QIcon::Disabled));
    return greyed;
}

} // namespace

WatchAlerts::WatchAlerts(QWidget *window, SavedWatch &watch, const QString &title)
    : QObject(window)
    , m_window(window)
    , m_watch(watch)
    , m_title(title)
{
    connect(&watch, &SavedWatch::news, this, &WatchAlerts::tell);
    connect(&watch, &SavedWatch::statusChanged, this, &WatchAlerts::showState);
    connect(&watch, &SavedWatch::heldUp, this,
            [this](const QString &line) { say(QStringLiteral("收藏号码的检查受阻"), line); });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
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
    showState();
}

void WatchAlerts::tell(const QList<WatchNews> &round)
{
    if (m_hidden || round.isEmpty())
        return;
    m_numbers.clear();
    // A code is kept only when one number has news; with two or more, a click opens the list and
    // there is no single code to copy.
    m_code = round.size() == 1 ? round.first().code : QString();
    QStringList lines;
    for (auto it = round.rbegin(); it != round.rend(); ++it) {
        m_numbers << it->number;
        lines << alertLine(*it);
    }
    const QString title = round.size() == 1 ? QStringLiteral("收藏的号码收到新短信")
                                            : QStringLiteral("%1 个收藏的号码收到新短信").arg(round.size());
    // A tray message holds a few lines.
    constexpr int kLines = 3;
    // Five numbers give three lines and the ellipsis; the code line below never joins them, since
    // it needs a round of one.
    if (lines.size() > kLines)
        lines = lines.mid(0, kLines) << QStringLiteral("…");
    if (!m_code.isEmpty())
        lines << QStringLiteral("点击复制验证码");
    const QString text = lines.join(QLatin1Char('\n'));
    if (m_tray)
        m_tray->showMessage(title, text, QApplication::windowIcon());
    QApplication::alert(m_window);
    emit told(title, text);
}

QString WatchAlerts::toolTip() const
{
    return m_toolTip;
}

void WatchAlerts::showState()
{
    const QString tip = m_title + QLatin1Char('\n') + m_watch.stateLine();
    const bool heldUp = m_watch.cannotRead();
    // The text is kept even without a tray, so toolTip() still answers; the tray is touched only
    // on a real change.
    if (tip != m_toolTip) {
        m_toolTip = tip;
        if (m_tray)
            m_tray->setToolTip(tip);
    }
    if (heldUp != m_heldUpIcon) {
        m_heldUpIcon = heldUp;
        if (m_tray)
            m_tray->setIcon(heldUp ? heldUpIcon() : QApplication::windowIcon());
    }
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
        if (!m_code.isEmpty()) {
            // Copied and noted before readWanted goes out, so a reader opened by that signal can
            // already get its line from takeCopiedLine().
            Clipboard::put(m_code);
            m_copied = m_numbers.first();
        }
        emit readWanted(m_numbers.first());
    } else if (m_numbers.size() > 1) {
        emit listWanted();
    } else {
        bringForward(m_window);
    }
}

QString WatchAlerts::takeCopiedLine(const QString &number)
{
    if (number != m_copied || m_code.isEmpty())
        return {};
    m_copied.clear();
    return QStringLiteral("验证码 %1 已复制").arg(m_code);
}

void WatchAlerts::setMenu(QMenu *menu)
{
    if (m_tray)
        m_tray->setContextMenu(menu);
}

void WatchAlerts::say(const QString &title, const QString &text)
{
    emit said(title, text);
    if (!m_tray)
        return;
    // With no number kept, a click on this message falls through open() to raising the window.
    m_numbers.clear();
    m_code.clear();
    m_tray->showMessage(title, text, QApplication::windowIcon());
}
