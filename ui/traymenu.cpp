#include "traymenu.h"

#include "placement.h"
#include "watchalerts.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
const QString kKeepWatching = QStringLiteral("tray/keepWatching");
const QString kToldOnce = QStringLiteral("tray/toldOnce");

// Which program the login entry starts: an installed copy has its
// uninstaller beside it, a portable folder not.
QString startsWhat(const QString &program)
{
    const QFileInfo file(program);
    const QString path = QDir::toNativeSeparators(file.absoluteFilePath());
#ifdef Q_OS_WIN
    if (!file.dir().exists(QStringLiteral("uninstall.exe")))
        return QStringLiteral("登录时启动这个便携文件夹里的程序：%1").arg(path);
#endif
    return QStringLiteral("登录时启动 %1").arg(path);
}

} // namespace

TrayMenu::TrayMenu(const QString &settingsPath, Autostart autostart, QWidget *window, WatchAlerts *alerts,
                   QAction *savedList, QAction *checkNow, QAction *sites)
    : QObject(window)
    , m_settings(settingsPath)
    , m_autostart(std::move(autostart))
    , m_alerts(alerts)
{
    m_menu = new QMenu(window);
    m_menu->setToolTipsVisible(true);
    connect(m_menu->addAction(QStringLiteral("显示主窗口")), &QAction::triggered, window,
            [window] { bringForward(window); });
    m_menu->addActions({savedList, checkNow});
    if (sites)
        m_menu->addAction(sites);
    m_menu->addSeparator();

    m_keepWatching = m_menu->addAction(QStringLiteral("关闭窗口后在托盘中继续检查"));
    m_keepWatching->setCheckable(true);
    m_keepWatching->setChecked(m_settings.value(kKeepWatching, false).toBool());
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_keepWatching->setEnabled(false);
        m_keepWatching->setToolTip(QStringLiteral("这个桌面没有系统托盘：关闭窗口就退出程序"));
    }
    // A file that cannot be read keeps the choice for this run only.
    connect(m_keepWatching, &QAction::toggled, this, [this](bool on) { m_settings.setValue(kKeepWatching, on); });

    m_startAtLogin = m_menu->addAction(QStringLiteral("开机时在托盘中启动"));
    m_startAtLogin->setCheckable(true);
    m_startAtLogin->setToolTip(startsWhat(m_autostart.program()));
    refresh();
    // triggered, not toggled: refresh() sets the check without acting on it.
    connect(m_startAtLogin, &QAction::triggered, this, &TrayMenu::setStartAtLogin);
    connect(m_menu, &QMenu::aboutToShow, this, &TrayMenu::refresh);
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("退出")), &QAction::triggered, this, &TrayMenu::quitWanted);
    alerts->setMenu(m_menu);
}

// Defined here, where QSettings is complete: the unique_ptr cannot delete a type the header merely
// declares.
TrayMenu::~TrayMenu() = default;

bool TrayMenu::keepsWatching() const
{
    // The tray is asked for anew: the option may be on from an earlier run, and a disabled action
    // still reports its check.
    return m_keepWatching->isChecked() && QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayMenu::closesIntoTray()
{
    if (!keepsWatching())
        return false;
    // Once ever, not at every close: that would be a nuisance.
    if (!m_toldOnce && !m_settings.value(kToldOnce, false).toBool()) {
        m_toldOnce = true;
        m_settings.setValue(kToldOnce, true);
        m_alerts->say(m_menu->parentWidget()->windowTitle(), QStringLiteral("仍在托盘中检查收藏的号码"));
    }
    return true;
}

void TrayMenu::refresh()
{
    m_startAtLogin->setChecked(m_autostart.isOn());
}

void TrayMenu::setStartAtLogin(bool on)
{
    QString why;
    const bool done = on ? m_autostart.turnOn(&why) : m_autostart.turnOff(&why);
    // The click has already flipped the check. Reading the entry back undoes that when the entry
    // did not change: a refused turnOn() shows off again before refused() goes out.
    refresh();
    if (!done)
        emit refused(on ? QStringLiteral("无法设置开机启动") : QStringLiteral("无法取消开机启动"), why);
}
