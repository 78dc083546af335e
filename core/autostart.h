#pragma once

#include <QString>

// The entry that starts the program, hidden in the tray, when the user logs
// in: a value under the user's Run key on Windows, an XDG autostart file
// elsewhere. One entry, under one name: two would start the program twice.
// An entry of that name that starts another program's path is not ours: it
// is read as off, and only turning the option on replaces it.
class Autostart
{
public:
    // The argument that starts the program in the tray.
    static inline const QString kTrayArgument = QStringLiteral("--tray");

    enum class State {
        Off,      // no entry
        On,       // ours, and not disabled
        Disabled, // ours, turned off by the system (Task Manager, a desktop's settings)
        Foreign,  // the name starts another path
    };

    // program: the executable the entry starts. name: the entry's name, the
    // value's or the file's (name.desktop). where: the folder that holds the
    // autostart files, or the registry key that holds the values, as
    // QSettings names it (tests use their own).
    Autostart(QString program, QString name, QString where);
    // This program under its own name, where the system looks.
    static Autostart forThisProgram();
    static QString defaultWhere();

    const QString &program() const { return m_program; }
    // The command the entry holds when it is ours.
    QString command() const;
    State state() const;
    bool isOn() const { return state() == State::On; }

    // Writes or removes the entry; false, with the reason in why, when the
    // system refused.
    bool turnOn(QString *why);
    bool turnOff(QString *why);

private:
    QString filePath() const;
    QString m_program;
    QString m_name;
    QString m_where;
};
