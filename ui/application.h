#pragma once

#include "clipboard.h"
#include "numberwindow.h"
#include "programactions.h"
#include "programcore.h"
#include "sidewindows.h"

#include <QObject>

#include <memory>

class NumberPicker;
class SavedNumbersDialog;
class TrayMenu;
class UrlQueue;
class WatchAlerts;

// The running program: its work (the core), started once and stopped when
// the program ends, the main window, the windows beside it, the tray icon and
// its menu, and the clipboard. The main window may close into the tray while
// the rest goes on; the program ends with ended().
class Application : public QObject
{
    Q_OBJECT
public:
    // qurl and saved outlive the application.
    Application(UrlQueue &qurl, SavedNumbers &saved, const SiteConfig &config = SiteConfig::builtIn(),
                const SiteDefaults &defaults = SiteDefaults());
    ~Application() override;

    ProgramCore &core() { return m_core; }
    NumberWindow &window() { return m_window; }
    // The tray icon, its tooltip and messages, and its menu.
    WatchAlerts *alerts() const { return m_alerts.get(); }
    TrayMenu *trayMenu() const { return m_trayMenu.get(); }
    // The saved numbers' list and the picker, once opened.
    SavedNumbersDialog *savedDialog() const { return m_side.saved(); }
    NumberPicker *picker() const { return m_side.picker(); }
    // The numbers the last alert told of: clicking it opens their reader or list.
    const QStringList &alertedNumbers() const;

    // Starts the program's work with the window hidden in the tray, as at
    // login; false where the desktop has no tray (the window is shown then).
    bool startInTray();
    // "退出": the program ends, its window shown or in the tray.
    void quit();
    // The saved numbers' list, one window of it.
    void showSaved();
    // "挑选号码": one window of it, checking the table's numbers.
    void showPicker();
    // What the alert's click does: the reader of its number, or the list.
    void openAlerted();

signals:
    // New messages on saved numbers were told of: in the tray's message
    // where there is a tray, and by the flashing taskbar entry.
    void alerted(const QString &title, const QString &text);
    // The program's work has ended: the program ends.
    void ended();

private:
    // Once, when the window first shows or the program starts in the tray.
    void startCore();
    void windowClosed();

    ProgramCore m_core;
    Clipboard m_clipboard;
    ProgramActions m_actions;
    NumberWindow m_window;
    SideWindows m_side;
    // Before the window they belong to.
    std::unique_ptr<WatchAlerts> m_alerts;
    std::unique_ptr<TrayMenu> m_trayMenu;
    bool m_quitting = false; // "退出": closing ends the program, tray or not
    bool m_coreStarted = false;
    bool m_ended = false;
};
