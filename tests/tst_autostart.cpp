// The entry that starts the program at login: written, read back and removed
// where this system keeps it (a folder of the test's own on Linux, a registry
// key of its own on Windows), and left alone when it is another program's.
#include "autostart.h"

#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

class AutostartTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void onAndOff_data();
    void onAndOff();
    void anotherProgramsEntry();
    void disabledBySystem();
#ifndef Q_OS_WIN
    void cannotBeWritten();
#endif

private:
    Autostart entry(const QString &program) const;
    // Writes an entry of the name that starts program, as another copy or a
    // system tool would.
    void writeEntry(const QString &command);

    QString m_where;
    QString m_name;
#ifndef Q_OS_WIN
    std::unique_ptr<QTemporaryDir> m_folder;
#endif
};

#ifdef Q_OS_WIN

namespace {
const QString kTestKey = QStringLiteral("Software\\temp-numbers-tests\\%1");
}

void AutostartTest::init()
{
    m_name = QStringLiteral("temp-numbers-test");
    m_where = QStringLiteral("HKEY_CURRENT_USER\\") + kTestKey.arg(QCoreApplication::applicationPid())
        + QStringLiteral("\\Run");
}

void AutostartTest::cleanup()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey.arg(QCoreApplication::applicationPid()).toStdWString().c_str());
}

void AutostartTest::writeEntry(const QString &command)
{
    QSettings(m_where, QSettings::NativeFormat).setValue(m_name, command);
}

#else

void AutostartTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_where = m_folder->filePath(QStringLiteral("autostart"));
    m_name = QStringLiteral("temp-numbers");
}

void AutostartTest::cleanup()
{
    m_folder.reset();
}

void AutostartTest::writeEntry(const QString &command)
{
    QDir().mkpath(m_where);
    QFile file(m_where + QStringLiteral("/temp-numbers.desktop"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nExec=" + command.toUtf8() + "\n");
}

namespace {

// The program an Exec line starts, decoded as a desktop reads it: the
// string's escapes first, then the quoting.
QString execProgram(const QString &exec)
{
    QString unescaped;
    for (int i = 0; i < exec.size(); ++i) {
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()) {
            ++i;
            unescaped += exec[i] == QLatin1Char('s') ? QChar(' ') : exec[i];
        } else {
            unescaped += exec[i];
        }
    }
    unescaped.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (!unescaped.startsWith(QLatin1Char('"')))
        return unescaped.section(QLatin1Char(' '), 0, 0);
    QString program;
    for (int i = 1; i < unescaped.size(); ++i) {
        if (unescaped[i] == QLatin1Char('\\') && i + 1 < unescaped.size())
            program += unescaped[++i];
        else if (unescaped[i] == QLatin1Char('"'))
            break;
        else
            program += unescaped[i];
    }
    return program;
}

} // namespace

#endif

Autostart AutostartTest::entry(const QString &program) const
{
    return Autostart(program, m_name, m_where);
}

void AutostartTest::onAndOff_data()
{
    QTest::addColumn<QString>("program");
#ifdef Q_OS_WIN
    QTest::newRow("installed") << QStringLiteral("C:/Program Files/Temp Numbers/temp-numbers.exe");
    QTest::newRow("portable, Chinese folder") << QStringLiteral("D:/工具/临时号码/temp-numbers.exe");
#else
    QTest::newRow("plain") << QStringLiteral("/usr/local/bin/temp-numbers");
    QTest::newRow("spaces and Chinese") << QStringLiteral("/home/u/我的 程序/temp numbers");
    QTest::newRow("quote, dollar, backquote") << QStringLiteral("/opt/a\"b/$HOME/`x`/temp-numbers");
    QTest::newRow("backslash and percent") << QStringLiteral("/opt/a\\b/100%/temp-numbers");
#endif
}

void AutostartTest::onAndOff()
{
    QFETCH(QString, program);
    Autostart autostart = entry(program);
    QCOMPARE(autostart.state(), Autostart::State::Off);
    QString why;
    QVERIFY2(autostart.turnOn(&why), qPrintable(why));
    QCOMPARE(autostart.state(), Autostart::State::On);
    // Another copy of the program elsewhere does not count it as its own.
    QCOMPARE(entry(program + QStringLiteral("2")).state(), Autostart::State::Foreign);
#ifdef Q_OS_WIN
    const QString written = QSettings(m_where, QSettings::NativeFormat).value(m_name).toString();
    QCOMPARE(written, QStringLiteral("\"%1\" --tray").arg(QDir::toNativeSeparators(program)));
#else
    QSettings file(m_where + QStringLiteral("/temp-numbers.desktop"), QSettings::IniFormat);
    QFile raw(file.fileName());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QString exec;
    for (const QByteArray &line : raw.readAll().split('\n')) {
        if (line.startsWith("Exec="))
            exec = QString::fromUtf8(line.mid(5));
    }
    QCOMPARE(execProgram(exec), program);
    QVERIFY(exec.endsWith(QStringLiteral(" --tray")));
#endif
    QVERIFY2(autostart.turnOn(&why), qPrintable(why)); // twice is still one entry
    QVERIFY2(autostart.turnOff(&why), qPrintable(why));
    QCOMPARE(autostart.state(), Autostart::State::Off);
#ifdef Q_OS_WIN
    QVERIFY(!QSettings(m_where, QSettings::NativeFormat).contains(m_name));
#else
    QVERIFY(!QFileInfo::exists(m_where + QStringLiteral("/temp-numbers.desktop")));
#endif
}

void AutostartTest::anotherProgramsEntry()
{
    const QString other = QStringLiteral("\"/somewhere/else/temp-numbers\" --tray");
    writeEntry(other);
    Autostart autostart = entry(QStringLiteral("/opt/temp-numbers/temp-numbers"));
    QCOMPARE(autostart.state(), Autostart::State::Foreign);
    // Turning ours off leaves it as it was.
    QString why;
    QVERIFY(autostart.turnOff(&why));
    QCOMPARE(autostart.state(), Autostart::State::Foreign);
    // Turning ours on takes the name: one entry, never two.
    QVERIFY2(autostart.turnOn(&why), qPrintable(why));
    QCOMPARE(autostart.state(), Autostart::State::On);
}

void AutostartTest::disabledBySystem()
{
    Autostart autostart = entry(QStringLiteral("/opt/temp-numbers/temp-numbers"));
    QString why;
    QVERIFY2(autostart.turnOn(&why), qPrintable(why));
#ifdef Q_OS_WIN
    // As Task Manager keeps it: beside the Run key, the first byte odd.
    const QString approved
        = kTestKey.arg(QCoreApplication::applicationPid()) + QStringLiteral("\\Explorer\\StartupApproved\\Run");
    const BYTE disabled[12] = {3};
    QCOMPARE(RegSetKeyValueW(HKEY_CURRENT_USER, approved.toStdWString().c_str(), m_name.toStdWString().c_str(),
                             REG_BINARY, disabled, sizeof disabled),
             LSTATUS(ERROR_SUCCESS));
#else
    QFile file(m_where + QStringLiteral("/temp-numbers.desktop"));
    QVERIFY(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
#endif
    QCOMPARE(autostart.state(), Autostart::State::Disabled);
    // Turned on again by the user, it starts again.
    QVERIFY2(autostart.turnOn(&why), qPrintable(why));
    QCOMPARE(autostart.state(), Autostart::State::On);
}

#ifndef Q_OS_WIN
void AutostartTest::cannotBeWritten()
{
    // A file where the folder should be: the folder cannot be made (this
    // holds for root too, unlike a folder's permissions).
    QFile blocker(m_where);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Autostart autostart = entry(QStringLiteral("/opt/temp-numbers/temp-numbers"));
    QString why;
    QVERIFY(!autostart.turnOn(&why));
    QVERIFY2(why.contains(QDir::toNativeSeparators(m_where)), qPrintable(why));
    QCOMPARE(autostart.state(), Autostart::State::Off);
}
#endif

QTEST_GUILESS_MAIN(AutostartTest)
#include "tst_autostart.moc"
