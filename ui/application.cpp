#include "application.h"

#include "notice.h"
#include "numberpicker.h"
#include "savednumbersdialog.h"
#include "traymenu.h"
#include "watchalerts.h"

#include <QAction>
#include <QSystemTrayIcon>
#include <QTimer>

Application::Application(UrlQueue &qurl, SavedNumbers &saved, const SiteConfig &config, const SiteDefaults &defaults)
    : m_core(qurl, saved, config, defaults)
    , m_clipboard(m_core.take())
    , m_actions(m_core.watch())
    , m_window(m_core, m_actions)
    , m_side(m_core, m_actions)
{
    connect(&m_side, &SideWindows::readRequested, &m_window,
            [this](const QString &number) { m_window.readNumber(number); });
    connect(&m_core, &ProgramCore::busyChanged, this, [this] { m_side.setReadEnabled(m_core.mayRead()); });
    connect(m_actions.savedList(), &QAction::triggered, this, &Application::showSaved);
    connect(m_actions.sites(), &QAction::triggered, &m_side, &SideWindows::showSites);
    connect(&m_window, &NumberWindow::pickerWanted, this, &Application::showPicker);
    connect(&m_window, &NumberWindow::idleAfterShown, &m_side, &SideWindows::preparePicker);
    connect(&m_window, &NumberWindow::firstShown, this, &Application::startCore);
    connect(&m_window, &NumberWindow::closed, this, &Application::windowClosed);

    m_alerts = std::make_unique<WatchAlerts>(&m_window, m_core.watch(), m_window.windowTitle());
    WatchAlerts *alerts = m_alerts.get();
    connect(alerts, &WatchAlerts::told, this, &Application::alerted);
    connect(alerts, &WatchAlerts::readWanted, &m_window,
            [this](const QString &number) { m_window.readNumber(number, m_alerts->takeCopiedLine(number)); });
    connect(alerts, &WatchAlerts::listWanted, this, [this] { m_window.dialogs().show([this] { showSaved(); }); });
    m_trayMenu = std::make_unique<TrayMenu>(m_core.saved().settingsPath(), Autostart::forThisProgram(), &m_window,
                                            alerts, m_actions.savedList(), m_actions.checkNow(), m_actions.sites());
    TrayMenu *tray = m_trayMenu.get();
    connect(tray, &TrayMenu::quitWanted, this, &Application::quit);
    connect(tray, &TrayMenu::refused, this,
            [this](const QString &text, const QString &why) { m_window.dialogs().notice(&m_window, text, why); });
    connect(&m_core, &ProgramCore::profileRefused, this,
            [this](const QString &text, const QString &why) { m_window.dialogs().notice(&m_window, text, why); });
    m_side.setOptions({m_trayMenu->keepWatchingAction(), m_trayMenu->startAtLoginAction()});
}

// The tray and the windows go before the core they show.
Application::~Application() = default;

const QStringList &Application::alertedNumbers() const
{
    return m_alerts->numbers();
}

// A program started in the tray gets here again when its window first shows; the flag makes that
// second call do nothing. The program may also end before the zero timer fires, so m_ended is
// looked at inside the callback.
void Application::startCore()
{
    if (m_coreStarted)
        return;
    m_coreStarted = true;
    // Once the window is up, and without waiting for another copy that
    // holds the file: a damaged one is told about then.
    QTimer::singleShot(0, this, [this] {
        if (!m_ended)
            m_core.start(SavedNumbers::unlessGone(this, [this](const StoreOutcome &outcome) {
                m_window.dialogs().storeNotice(&m_window, outcome, QStringLiteral("读取收藏的号码失败!"));
            }));
    });
}

// On false nothing has been started, and the window's firstShown signal still starts the core.
bool Application::startInTray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    startCore();
    return true;
}

void Application::quit()
{
    // Set before close(), because windowClosed() reads it to tell leaving from closing into the
    // tray.
    m_quitting = true;
    m_window.close();
}

void Application::windowClosed()
{
    if (!m_quitting && m_trayMenu->closesIntoTray()) {
        // The watch goes on; the windows that belong to the main one go.
        m_side.close();
        return;
    }
    // The program ends with its window: nothing more is fetched or shown.
    m_ended = true;
    // m_ended is already set here, so a start still waiting on its timer, or a late request for a
    // list or picker, finds the program over.
    m_alerts->hide();
    m_core.stop();
    m_window.end();
    m_side.close();
    emit ended();
}

void Application::showSaved()
{
    m_trayMenu->refresh();
    if (!m_ended)
        m_side.showSaved();
}

void Application::showPicker()
{
    if (!m_ended)
        m_side.showPicker();
}

void Application::openAlerted()
{
    if (!m_ended)
        m_alerts->open();
}
