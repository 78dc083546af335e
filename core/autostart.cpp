/*
 * Adds, reads and removes the entry that starts the program at login, with one implementation for
 * the Windows registry and one for XDG desktop files. In both, command() is the mark of ownership:
 * state() compares the stored command with it, so an entry with any other text counts as Foreign.
 * turnOn() replaces whatever stands under the name, while turnOff() leaves a foreign entry in
 * place. Nothing is cached between calls; state() reads the system anew each time.
 */
#include "autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

Autostart::Autostart(QString program, QString name, QString where)
    : m_program(std::move(program))
    , m_name(std::move(name))
    , m_where(std::move(where))
{
}

Autostart Autostart::forThisProgram()
{
    return Autostart(QCoreApplication::applicationFilePath(), QStringLiteral("temp-numbers"), defaultWhere());
}

#ifdef Q_OS_WIN

namespace {

const QString kUser = QStringLiteral("HKEY_CURRENT_USER\\");

// Task Manager's "disable" is kept beside the Run key, not in it: a binary
// value whose first byte is odd while the entry is disabled.
QString approvedKey(const QString &where)
{
    // A key ending in \CurrentVersion\Run becomes \CurrentVersion\Explorer\StartupApproved\Run. A
    // key without the \Run ending is kept whole, and its approval key lies below it.
    QString key = where;
    if (key.endsWith(QStringLiteral("\\Run")))
        key.chop(4);
    return key + QStringLiteral("\\Explorer\\StartupApproved\\Run");
}

std::wstring subKey(const QString &key)
{
    // The registry calls take the root as a handle of its own, so the root's name has to come off
    // the path QSettings uses.
    return (key.startsWith(kUser) ? key.mid(kUser.size()) : key).toStdWString();
}

bool disabledBySystem(const QString &where, const QString &name)
{
    BYTE data[64];
    DWORD size = sizeof data;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, subKey(approvedKey(where)).c_str(),
                                        name.toStdWString().c_str(), RRF_RT_REG_BINARY, nullptr, data, &size);
    // A missing value, one of another type or one longer than the buffer makes the call fail, and
    // the entry then counts as not disabled.
    return status == ERROR_SUCCESS && size > 0 && (data[0] & 1) != 0;
}

void forgetApproval(const QString &where, const QString &name)
{
    // The result is not checked: an entry that was never disabled may have no such value to
    // delete.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, subKey(approvedKey(where)).c_str(), name.toStdWString().c_str());
}

QString refusal(const QSettings &settings)
{
    // Also reached with no error status at all, when the value read back is not the one written;
    // that gets the second, general text.
    return settings.status() == QSettings::AccessError ? QStringLiteral("注册表拒绝写入")
                                                       : QStringLiteral("注册表无法写入");
}

} // namespace

QString Autostart::defaultWhere()
{
    return kUser + QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

QString Autostart::command() const
{
    // The quotes keep a path with spaces in one piece. Both values go into a single arg() call, so
    // a %2 inside the path is not taken for a placeholder.
    return QStringLiteral("\"%1\" %2").arg(QDir::toNativeSeparators(m_program), kTrayArgument);
}

Autostart::State Autostart::state() const
{
    const QSettings run(m_where, QSettings::NativeFormat);
    if (!run.contains(m_name))
        return State::Off;
    if (run.value(m_name).toString() != command())
        return State::Foreign;
    return disabledBySystem(m_where, m_name) ? State::Disabled : State::On;
}

bool Autostart::turnOn(QString *why)
{
    QSettings run(m_where, QSettings::NativeFormat);
    run.setValue(m_name, command());
    // setValue() only changes the settings in memory; sync() writes them out, so the status and
    // the value are checked after it.
    run.sync();
    if (run.status() != QSettings::NoError || run.value(m_name).toString() != command()) {
        *why = refusal(run);
        return false;
    }
    // Without this an entry disabled in Task Manager would still read as Disabled after being
    // turned on.
    forgetApproval(m_where, m_name);
    return true;
}

bool Autostart::turnOff(QString *why)
{
    QSettings run(m_where, QSettings::NativeFormat);
    // Only our own command is removed. A foreign value stays, and since its state is not On, the
    // call still succeeds.
    if (run.contains(m_name) && run.value(m_name).toString() == command())
        run.remove(m_name);
    run.sync();
    if (run.status() != QSettings::NoError || state() == State::On) {
        *why = refusal(run);
        return false;
    }
    forgetApproval(m_where, m_name);
    return true;
}

#else

namespace {

// Exec's quoting: the path in double quotes, with the characters that are
// special inside them escaped; then the escaping of a desktop file's strings.
QString quotedForExec(const QString &path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Must follow the loop, since the backslashes it added need doubling too: a$b becomes a\$b and
    // then a\\$b, and a single backslash in the path ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The keys of the file's [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString &path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    // An unreadable file yields no keys, so state() finds no matching Exec and reports Foreign.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups may have an Exec of their own; only lines under this heading count.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // The line is split at its first equals sign, so a value may contain more of them. A key
        // that occurs twice keeps its last value.
        if (inEntry && equals > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

} // namespace

QString Autostart::defaultWhere()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString Autostart::filePath() const
{
    return m_where + QLatin1Char('/') + m_name + QStringLiteral(".desktop");
}

QString Autostart::command() const
{
    return quotedForExec(m_program) + QLatin1Char(' ') + kTrayArgument;
}

Autostart::State Autostart::state() const
{
    if (!QFileInfo::exists(filePath()))
        return State::Off;
    const QHash<QString, QString> keys = desktopEntry(filePath());
    // Both sides are in the file's escaped form, so nothing has to be unescaped. A change to the
    // quoting in command() would make entries already written read as Foreign wherever the text
    // differs.
    if (keys.value(QStringLiteral("Exec")) != command())
        return State::Foreign;
    // Desktops turn an entry off with either key, and keep the file.
    if (keys.value(QStringLiteral("Hidden")) == QStringLiteral("true")
        || keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QStringLiteral("false"))
        return State::Disabled;
    return State::On;
}

bool Autostart::turnOn(QString *why)
{
    if (!QDir().mkpath(m_where)) {
        *why = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(m_where));
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves the earlier entry as it was.
    QSaveFile file(filePath());
    if (file.open(QIODevice::WriteOnly)) {
        QTextStream out(&file);
        out.setCodec("UTF-8");
        // The file is written whole, so a Hidden=true left by a desktop disappears and a disabled
        // entry becomes On again.
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=" << QCoreApplication::applicationName() << "\n"
            << "Comment=在托盘中检查收藏的号码\n"
            << "Exec=" << command() << "\n"
            << "Terminal=false\n"
            << "X-GNOME-Autostart-enabled=true\n";
        // Moves the text still in the stream's buffer to the file before commit() judges whether
        // writing succeeded.
        out.flush();
        if (file.commit())
            return true;
    }
    *why = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(filePath()), file.errorString());
    return false;
}

bool Autostart::turnOff(QString *why)
{
    const State now = state();
    // No entry of ours means nothing to do, which is a success. A Disabled entry is ours and is
    // deleted like one that is On.
    if (now == State::Off || now == State::Foreign)
        return true;
    QFile file(filePath());
    if (file.remove())
        return true;
    *why = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(filePath()), file.errorString());
    return false;
}

#endif
