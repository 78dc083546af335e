#pragma once

#include "watchnews.h"

#include <QObject>
#include <QStringList>

class SavedWatch;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The view of the saved-number watch's news: the tray icon and its message
// where the desktop has a tray, and the flashing taskbar entry of window.
class WatchAlerts : public QObject
{
    Q_OBJECT
public:
    // Tells of watch's news; title: the tray icon's tooltip.
    WatchAlerts(QWidget *window, SavedWatch &watch, const QString &title);

    // Tells of a round's news: one message, the latest first.
    void tell(const QList<WatchNews> &round);
    // The numbers the last message told of.
    const QStringList &numbers() const { return m_numbers; }
    // Nothing more is told: the program is ending.
    void hide();
    // The tray icon's right-click menu.
    void setMenu(QMenu *menu);
    // A tray message that is no alert: its click only shows the window.
    void say(const QString &title, const QString &text);
    // The tray icon's tooltip: the title, then the watch's state line.
    QString toolTip() const;
    // While the watch cannot read, the icon is greyed.
    bool showsHeldUp() const { return m_heldUpIcon; }

    // What a click on the message or the icon does: the reader of the one
    // number told of, its code on the clipboard when its newest message has
    // one; the list when several were told of; or the window raised.
    void open();
    // The line a reader opened by the click starts with, once:
    // "验证码 482913 已复制"; empty for other readers.
    QString takeCopiedLine(const QString &number);

signals:
    void told(const QString &title, const QString &text);
    // A tray message that is no alert was shown (or would be, with a tray).
    void said(const QString &title, const QString &text);
    void readWanted(const QString &number);
    void listWanted();

private:
    void showState();

    QWidget *m_window;
    SavedWatch &m_watch;
    QString m_title;
    QString m_toolTip;
    bool m_heldUpIcon = false;
    QSystemTrayIcon *m_tray = nullptr; // where the desktop has a tray
    QStringList m_numbers;
    QString m_code;   // of the one number told of
    QString m_copied; // the number whose code the click copied
    bool m_hidden = false;
};
