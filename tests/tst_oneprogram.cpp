// One program per data folder: a second start reaches the first and ends,
// also in another process, and a first that was killed holds nothing.
#include "oneprogram.h"

#include <QtTest>

class OneProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void secondStartReachesTheFirst();
    void afterAKilledFirst();
};

namespace {

// Beside the test, as the build puts it (under Wine too).
QString driverPath()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/oneprogram_driver.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/oneprogram_driver");
#endif
}

// Runs the driver to its end: what it printed.
QString startAgain(const QString &folder, const QString &mode)
{
    QProcess driver;
    driver.start(driverPath(), {folder, mode});
    if (!driver.waitForFinished(60000))
        return QStringLiteral("did not end");
    return QString::fromLatin1(driver.readAllStandardOutput()).trimmed();
}

} // namespace

void OneProgramTest::secondStartReachesTheFirst()
{
    QTemporaryDir folder;
    OneProgram first(folder.path());
    QSignalSpy shown(&first, &OneProgram::showWanted);
    QVERIFY(first.claim(true));

    // In this process and in another, by the folder's path as written or not.
    OneProgram second(folder.path() + QStringLiteral("/."));
    QVERIFY(!second.claim(true));
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(startAgain(folder.path(), QStringLiteral("show")), QStringLiteral("second"));
    QTRY_COMPARE(shown.count(), 2);
    // Started in the tray (at login while it runs): no window asked for.
    QCOMPARE(startAgain(folder.path(), QStringLiteral("tray")), QStringLiteral("second"));
    QCOMPARE(startAgain(folder.path(), QStringLiteral("show")), QStringLiteral("second"));
    QTRY_COMPARE(shown.count(), 3);

    // Another data folder is another program.
    QTemporaryDir other;
    OneProgram elsewhere(other.path());
    QVERIFY(elsewhere.claim(true));
}

void OneProgramTest::afterAKilledFirst()
{
    QTemporaryDir folder;
    QProcess first;
    first.start(driverPath(), {folder.path(), QStringLiteral("show")});
    QVERIFY(first.waitForReadyRead(60000));
    QCOMPARE(QString::fromLatin1(first.readAllStandardOutput()).trimmed(), QStringLiteral("first"));
    QCOMPARE(startAgain(folder.path(), QStringLiteral("show")), QStringLiteral("second"));
    first.kill();
    QVERIFY(first.waitForFinished(60000));

    // What the killed one left (a lock, a socket) does not count; the next
    // is the first, and a start after it reaches it.
    OneProgram next(folder.path());
    QSignalSpy shown(&next, &OneProgram::showWanted);
    QVERIFY(next.claim(true));
    QCOMPARE(startAgain(folder.path(), QStringLiteral("show")), QStringLiteral("second"));
    QTRY_COMPARE(shown.count(), 1);
}

QTEST_GUILESS_MAIN(OneProgramTest)
#include "tst_oneprogram.moc"
