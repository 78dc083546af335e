#include "extract.h"
#include "modalcatcher.h"
#include "numberwindow.h"
#include "sitetest.h"
#include "windowfixture.h"

#include <QProcess>
#include <QtTest>

#ifdef __GLIBC__
#include <malloc.h>
#endif

class LifecycleTest : public SiteTest
{
    Q_OBJECT
public:
    // Two pages of three cards make the 6 rows that fiftyCollectionsInARow expects after each run.
    LifecycleTest()
        : SiteTest(QStringList{"--pages", "2", "--cards", "3"})
    {
    }

private slots:
    void endingTheProgram_data();
    void endingTheProgram();
    void fiftyCollectionsInARow();
};

void LifecycleTest::endingTheProgram_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("http2");
    QTest::addColumn<QByteArray>("path"); // paths, separated by spaces
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("arg");
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<int>("stallMs"); // the driver's request limits

    // A closed window stops every request it started, whichever hangs: the
    // requests themselves would wait two minutes.
    const int longWait = 120000;
    const QByteArray message = "/message/+8613000000001.html";
    QTest::newRow("window closed during a slow collection request")
        << "close-during-request" << false << QByteArray("/dl/0.html") << Fault::Latency << QByteArray("200000")
        << QByteArray() << longWait;
    QTest::newRow("window closed while a collection page hangs")
        << "close-during-request" << false << QByteArray("/dl/0.html") << Fault::Hang << QByteArray() << QByteArray()
        << longWait;
    QTest::newRow("window closed while four collection pages hang on one HTTP/2 connection")
        << "close-during-request" << true << QByteArray("/dl/0.html /dl/1.html /dl/2.html /dl/3.html") << Fault::Hang
        << QByteArray() << QByteArray() << longWait;
    QTest::newRow("window closed while a direct-fetch page hangs")
        << "close-during-direct-fetch" << false << QByteArray("/dl/1.html") << Fault::Hang << QByteArray()
        << QByteArray() << longWait;
    QTest::newRow("window closed while a message page hangs")
        << "close-during-reader" << false << message << Fault::Hang << QByteArray() << QByteArray() << longWait;
    QTest::newRow("window closed while the open reader's refresh hangs")
        << "close-during-reader-refresh" << false << QByteArray() << Fault::None << QByteArray() << QByteArray()
        << longWait;
    // The expected text proves that the box was really up; without it, a quit that came too early
    // would pass as well.
    QTest::newRow("quit while the completion box is open")
        << "quit-with-box-open" << false << QByteArray() << Fault::None << QByteArray() << QByteArray("box open")
        << longWait;
    QTest::newRow("quit while the reader is loading")
        << "quit-while-reader-loading" << false << message << Fault::Hang << QByteArray() << QByteArray() << longWait;
}

void LifecycleTest::endingTheProgram()
{
    QFETCH(QString, scenario);
    QFETCH(bool, http2);
    QFETCH(QByteArray, path);
    QFETCH(Fault, fault);
    QFETCH(QByteArray, arg);
    QFETCH(QByteArray, printed);
    QFETCH(int, stallMs);
    SampleSite &site = siteOver(http2);
    // An empty path still splits into one empty element, so the fault check below keeps rows
    // without a fault from planting one on an empty path.
    const QList<QByteArray> paths = path.split(' ');
    if (fault != Fault::None) {
        for (const QByteArray &p : paths)
            site.setFault(p, fault, arg);
    }

    QProcess driver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    driver.setProcessEnvironment(env);
    // The last argument is the number of paths for HTTP/2, 4 in the present row, and 0 otherwise.
    driver.start(QStringLiteral(LIFECYCLE_DRIVER),
                 {QString::fromUtf8(site.baseUrl()), QStringLiteral(SAMPLE_CERT_DIR "/ca.pem"), scenario,
                  QString::number(stallMs), QString::number(http2 ? paths.size() : 0)});
    // This is also false when the driver could not start, so a missing program fails here.
    QVERIFY(driver.waitForFinished(kSiteWaitMs * 2));
    const QByteArray out = driver.readAllStandardOutput();
    const QByteArray err = driver.readAllStandardError();
    // The exit status comes first because the exit code means nothing after a crash.
    QVERIFY2(driver.exitStatus() == QProcess::NormalExit && driver.exitCode() == 0, err.constData());
    QVERIFY2(!err.contains("Destroyed while thread"), err.constData());
    QVERIFY(out.contains("exec returned 0"));
    if (!printed.isEmpty())
        QVERIFY(out.contains(printed));
    const int at = out.indexOf("teardown_ms ");
    QVERIFY(at >= 0);
    // The label with its space is 12 characters, so "teardown_ms 35" gives 35. The figure must end
    // the output: toLongLong returns 0 if other text follows it.
    const qint64 teardown = out.mid(at + 12).trimmed().toLongLong();
    qInfo("from close to the end of main: %lld ms", teardown);
    QVERIFY(teardown >= 0);
    // Milliseconds when all is well (the benchmark has the figures); half a
    // minute is slack for a loaded machine, and still far from the two
    // minutes a request would take.
    QVERIFY2(teardown < 30000, out.constData());
    if (http2) {
        // They were all under way when the window closed.
        const QList<QByteArray> asked = site.requestedPaths();
        for (const QByteArray &p : paths)
            QVERIFY2(asked.contains(p), asked.join(' ').constData());
    }
}

void LifecycleTest::fiftyCollectionsInARow()
{
    WindowFixture w(site->config());
    w->show();
    ModalCatcher boxes;
    QList<double> resident;
    for (int run = 1; run <= 50; ++run) {
        w.butadd->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), run, 30000);
        QCOMPARE(boxes.seen.last().text, QStringLiteral("所有数据采集完毕!"));
        QCOMPARE(w.tableWidget->rowCount(), 6);
        QTRY_VERIFY(w.butadd->isEnabled());
        if (run == 1 || run == 10 || run == 50) {
            QCoreApplication::processEvents();
#ifdef __GLIBC__
            // Memory freed but held by the allocator is no growth: what a
            // leak keeps stays resident after this.
            malloc_trim(0);
#endif
            resident << procStatusKiB("VmRSS:") / 1024.0;
        }
    }
#ifdef MEMORY_FIGURES_UNRELIABLE
    QSKIP("sanitizer builds hold freed memory back; the figures mean nothing here");
#endif
    qInfo("resident memory after 1, 10, 50 collections: %.1f, %.1f, %.1f MiB", resident[0], resident[1], resident[2]);
    QVERIFY2(resident[2] - resident[1] < 4.0, "memory grows with each collection");
}

SITE_TEST_MAIN(LifecycleTest)
#include "tst_lifecycle.moc"
