#include "numbersite.h"
#include "pageclient.h"
#include "sitetest.h"
#include "thread_html.h"

#include <QtTest>

// Records what a worker delivers, in delivery order, on this (the GUI) thread.
// (QSignalSpy on the worker's signals would record on the worker's thread.)
class Recorder : public QObject
{
    Q_OBJECT
public:
    explicit Recorder(thread_html *worker)
    {
        connect(worker, &thread_html::signal, this, [this](const NumberEntry &e) { events << "E:" + e.手机号; });
        connect(worker, &thread_html::bools, this, [this](bool b) { events << (b ? "B:true" : "B:false"); });
        connect(worker, &thread_html::failed, this,
                [this](const QString &url, const QString &) { events << "F:" + url; });
        connect(worker, &thread_html::pageDone, this, [this](int pages) { events << "P:" + QString::number(pages); });
    }
    QStringList events;
};

class WorkerTest : public SiteTest
{
    Q_OBJECT
public:
    WorkerTest()
        : SiteTest(QStringList{"--pages", "4", "--cards", "3"})
    {
    }

private slots:
    void queueIsFifoAndBounded();
    void emptyQueueGivesOneTrue();
    void entriesInPageOrderThenTrue();
    void failureAfterEarlierEntries();
    void interruptionStopsHangingWorker();
};

void WorkerTest::queueIsFifoAndBounded()
{
    UrlQueue queue(2);
    queue.put("a");
    queue.put("b");
    std::atomic<bool> thirdIn{false};
    std::unique_ptr<QThread> producer(QThread::create([&] {
        queue.put("c");
        thirdIn = true;
    }));
    producer->start();
    QTest::qWait(100);
    QVERIFY(!thirdIn); // full: put() waits
    QByteArray out;
    QVERIFY(queue.tryTake(&out));
    QCOMPARE(out, QByteArray("a"));
    QVERIFY(producer->wait(60000));
    QVERIFY(thirdIn);
    QVERIFY(queue.tryTake(&out));
    QCOMPARE(out, QByteArray("b"));
    QVERIFY(queue.tryTake(&out));
    QCOMPARE(out, QByteArray("c"));
    QVERIFY(!queue.tryTake(&out));
}

void WorkerTest::emptyQueueGivesOneTrue()
{
    UrlQueue queue;
    thread_html worker(queue, site->config());
    Recorder recorder(&worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 10000);
    QCoreApplication::processEvents();
    QCOMPARE(recorder.events, QStringList{"B:true"});
    QVERIFY(worker.isDone());
    QVERIFY(site->requestedPaths().isEmpty());
}

void WorkerTest::entriesInPageOrderThenTrue()
{
    // Pages 0-3 exist; 4 and 5 are the site's 404 page and give nothing.
    UrlQueue queue;
    QStringList expected;
    PageClient reference(site->config());
    for (int page = 0; page < 6; ++page) {
        queue.put(listingPageUrl(site->baseUrl(), page));
        for (const NumberEntry &e : get_listing(reference, listingPageUrl(site->baseUrl(), page)).entries)
            expected << "E:" + e.手机号 << "B:false";
        expected << "P:" + QString::number(page + 1);
    }
    expected << "B:true";
    QCOMPARE(expected.size(), 4 * 3 * 2 + 6 + 1);
    site->clear();

    thread_html worker(queue, site->config());
    Recorder recorder(&worker);
    worker.start();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), expected.size(), 20000);
    QCOMPARE(recorder.events, expected);
    QCOMPARE(recorder.events.filter(QRegularExpression("^E:")).size(), 12);
    QCOMPARE(site->requestedPaths(),
             (QList<QByteArray>{"/dl/0.html", "/dl/1.html", "/dl/2.html", "/dl/3.html", "/dl/4.html", "/dl/5.html"}));
    QVERIFY(worker.wait(kSiteWaitMs));
}

void WorkerTest::failureAfterEarlierEntries()
{
    site->setFault("/dl/1.html", "reset");
    UrlQueue queue;
    for (int page = 0; page < 4; ++page)
        queue.put(listingPageUrl(site->baseUrl(), page));
    thread_html worker(queue, site->config());
    Recorder recorder(&worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 20000);
    QCoreApplication::processEvents();

    const QString failure = "F:" + QString::fromUtf8(listingPageUrl(site->baseUrl(), 1));
    QCOMPARE(recorder.events.size(), 3 * 2 + 1 + 1);
    QCOMPARE(recorder.events[6], QStringLiteral("P:1"));
    QCOMPARE(recorder.events.last(), failure);
    QVERIFY(!recorder.events.contains("B:true"));
    QVERIFY(!worker.isDone());
    QCOMPARE(queue.size(), 0); // the rest is dropped
    // libcurl sends a request again once when a reused connection dies before
    // any answer; no page after the failing one is asked for.
    const QList<QByteArray> paths = site->requestedPaths();
    QVERIFY(paths.size() == 2 || paths.size() == 3);
    QCOMPARE(paths.first(), QByteArray("/dl/0.html"));
    for (int i = 1; i < paths.size(); ++i)
        QCOMPARE(paths[i], QByteArray("/dl/1.html"));
}

void WorkerTest::interruptionStopsHangingWorker()
{
    site->setFault("/dl/0.html", "hang");
    SiteConfig config = site->config();
    config.limits.stall = config.limits.total = std::chrono::milliseconds(120000);
    UrlQueue queue;
    queue.put(listingPageUrl(site->baseUrl(), 0));
    auto worker = std::make_unique<thread_html>(queue, config);
    Recorder recorder(worker.get());
    worker->start();
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), 1, kSiteWaitMs);
    QElapsedTimer timer;
    timer.start();
    worker.reset(); // stops the thread and waits for it
    // The limits are two minutes away: only the interruption ends it sooner.
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    QCoreApplication::processEvents();
    QVERIFY(recorder.events.isEmpty()); // interrupted: neither done nor failed
}

SITE_TEST_GUILESS_MAIN(WorkerTest)
#include "tst_worker.moc"
