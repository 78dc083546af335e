#pragma once

#include "autostart.h"
#include "settingsfile.h"

#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QWidget;
class WatchAlerts;

// The tray icon's menu and the two options it carries: going on in the tray
// once the window closes (kept in settings.ini), and starting in the tray at
// login (the autostart entry is the setting itself, so the two cannot
// disagree). The option actions are shared with the window's context menu,
// where they stay when the desktop has no tray.
class TrayMenu : public QObject
{
    Q_OBJECT
public:
    // settingsPath: settings.ini; window: the main window, which "显示主窗口"
    // brings forward; alerts: the tray icon the menu belongs to; savedList
    // and checkNow: the program's "我的号码…" and "立即检查".
    TrayMenu(const QString &settingsPath, Autostart autostart, QWidget *window, WatchAlerts *alerts, QAction *savedList,
             QAction *checkNow, QAction *sites = nullptr);
    ~TrayMenu() override;

    QMenu *menu() const { return m_menu; }
    QAction *keepWatchingAction() const { return m_keepWatching; }
    QAction *startAtLoginAction() const { return m_startAtLogin; }
    // Closing the window leaves the program in the tray: the option is on
    // and there is a tray to leave it in.
    bool keepsWatching() const;
    // The window is closing: true when the program goes on in the tray,
    // which says so the first time ever.
    bool closesIntoTray();
    // Reads the autostart entry again: the user may have changed it
    // elsewhere (Task Manager, a desktop's settings).
    void refresh();

signals:
    void quitWanted();
    // The autostart entry could not be changed.
    void refused(const QString &text, const QString &why);

private:
    void setStartAtLogin(bool on);

    SettingsFile m_settings;
    bool m_toldOnce = false; // this run, whatever the file says
    Autostart m_autostart;
    WatchAlerts *m_alerts;
    QMenu *m_menu = nullptr;
    QAction *m_keepWatching = nullptr;
    QAction *m_startAtLogin = nullptr;
};
