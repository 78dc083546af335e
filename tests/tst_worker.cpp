#include "numbersite.h"
#include "pageclient.h"
#include "sitejob.h"
#include "siterequests.h"
#include "sitetest.h"
#include "thread_html.h"
#include "urlqueue.h"

#include <QPointer>
#include <QTimer>
#include <QtTest>

// Records what a job delivers, in delivery order, on this (the GUI) thread.
class Recorder : public QObject
{
    Q_OBJECT
public:
    explicit Recorder(SiteJob *job)
    {
        connect(job, &SiteJob::ended, this, [this, job](const SiteOutcome &outcome) {
            outcomes << outcome;
            if (auto *read = qobject_cast<MessageRead *>(job); read && outcome.ok())
                events << "M:" + read->number() + ":" + QString::number(read->messages().size());
            events << (outcome.ok() ? QStringLiteral("END") : "F:" + QString::fromUtf8(outcome.url));
        });
        if (auto *worker = qobject_cast<thread_html *>(job)) {
            connect(worker, &thread_html::signal, this, [this](const NumberEntry &e) { events << "E:" + e.手机号; });
            connect(worker, &thread_html::bools, this, [this](bool b) { events << (b ? "B:true" : "B:false"); });
            connect(worker, &thread_html::pageDone, this,
                    [this](int pages) { events << "P:" + QString::number(pages); });
        }
        if (auto *fetch = qobject_cast<DirectFetch *>(job)) {
            connect(fetch, &DirectFetch::entryRead, this, [this](const NumberEntry &e) { events << "E:" + e.手机号; });
            connect(fetch, &DirectFetch::pageDone, this,
                    [this](int pages) { events << "P:" + QString::number(pages); });
        }
    }
    QStringList events;
    QList<SiteOutcome> outcomes;
};

// Starts the job and runs it to its end: its ending delivered, its thread
// gone, and whatever it handed over taken. False if it did not end in time.
[[nodiscard]] static bool runToEnd(SiteJob &job, const Recorder &recorder, int ms = kSiteWaitMs)
{
    job.start();
    if (!QTest::qWaitFor([&] { return !recorder.outcomes.isEmpty(); }, ms) || !job.waitForThread(ms))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// Listing pages 0 to pages - 1 of the site at base.
static void queuePages(UrlQueue &queue, const QByteArray &base, int pages)
{
    for (int page = 0; page < pages; ++page)
        queue.put(listingPageUrl(base, page));
}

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
    void missingAndEmptyPages_data();
    void missingAndEmptyPages();
    void pagesAnsweredOutOfOrderComeInOrder();
    void failureAfterEarlierEntries_data();
    void failureAfterEarlierEntries();
    void refusalStopsFurtherRequests_data();
    void refusalStopsFurtherRequests();
    void oneConnectionPerCollection_data();
    void oneConnectionPerCollection();
    void destroyingEndsAHangingWorker();
    void directFetchPagesInOrder_data();
    void directFetchPagesInOrder();
    void jobsInARowShareOneConnection();
    void ownerDeletesAJobOnceItHasSaidEverything();
    void cancelledJobsEndPromptlyAndSayNothing_data();
    void cancelledJobsEndPromptlyAndSayNothing();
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
    // A put() that waits tells nothing: a while for it to get through if it would.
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
    QVERIFY(runToEnd(worker, recorder));
    QCOMPARE(recorder.events, (QStringList{"B:true", "END"}));
    QVERIFY(worker.isDone());
    QVERIFY(site->requestedPaths().isEmpty());
}

// The events of pages 0 to pages - 1 read in order, the pages in empty
// giving no rows: a collection's (each row with its done flag) or a direct
// fetch's, without its ending.
static QStringList pageEvents(const SampleSite &site, int pages, bool collection, const QList<int> &empty = {})
{
    QStringList expected;
    PageClient reference(site.config());
    for (int page = 0; page < pages; ++page) {
        if (!empty.contains(page)) {
            for (const NumberEntry &e : get_listing(reference, listingPageUrl(site.baseUrl(), page)).entries) {
                expected << "E:" + e.手机号;
                if (collection)
                    expected << "B:false";
            }
        }
        expected << "P:" + QString::number(page + 1);
    }
    return expected;
}

// The events a collection of the given pages delivers when all goes well.
static QStringList healthyRun(const SampleSite &site, int pages)
{
    return pageEvents(site, pages, true) << "B:true"
                                         << "END";
}

// The site's listing frame with no card on it: its header, navigation and footer.
static QByteArray siteFrameWithoutCards()
{
    return QByteArray("<html><head><title>免费接收短信</title></head><body><div class=\"layui-header\">"
                      "<ul class=\"layui-nav\"><li><a href=\"/dl/0.html\">免费号码</a></li></ul></div>"
                      "<div class=\"layui-footer\">© 2026</div></body></html>")
        .toHex();
}

// Pages the site does not have, or has with nothing on them, for a
// collection and a direct fetch alike.
static void missingAndEmptyPageRows()
{
    QTest::addColumn<QByteArray>("faultPath");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("arg");
    QTest::addColumn<QList<int>>("empty"); // pages that give no rows
    QTest::addColumn<int>("pagesDone");
    QTest::addColumn<SiteError>("error");
    QTest::newRow("page 1 the site's empty page")
        << QByteArray("/dl/1.html") << Fault::Body << siteFrameWithoutCards() << QList<int>{1} << 3 << SiteError::None;
    QTest::newRow("page 1 not found") << QByteArray("/dl/1.html") << Fault::Status << QByteArray("404") << QList<int>{1}
                                      << 3 << SiteError::None;
    QTest::newRow("page 0 not found") << QByteArray("/dl/0.html") << Fault::Status << QByteArray("404") << QList<int>{}
                                      << 0 << SiteError::Missing;
    QTest::newRow("page 0 gone") << QByteArray("/dl/0.html") << Fault::Status << QByteArray("410") << QList<int>{} << 0
                                 << SiteError::Missing;
}

void WorkerTest::entriesInPageOrderThenTrue()
{
    // Pages 0-3 exist; 4 and 5 are the site's 404 page and give nothing.
    UrlQueue queue;
    queuePages(queue, site->baseUrl(), 6);
    const QStringList expected = healthyRun(*site, 6);
    QCOMPARE(expected.size(), 4 * 3 * 2 + 6 + 2);
    site->clear();

    NumberSite numbers(site->config());
    const std::unique_ptr<thread_html> worker = numbers.collection(queue);
    Recorder recorder(worker.get());
    QVERIFY(runToEnd(*worker, recorder, 20000));
    QCOMPARE(recorder.events, expected);
    QCOMPARE(recorder.events.filter(QRegularExpression("^E:")).size(), 12);
    QVERIFY(worker->isDone());
    QCOMPARE(site->requestedPaths(),
             (QList<QByteArray>{"/dl/0.html", "/dl/1.html", "/dl/2.html", "/dl/3.html", "/dl/4.html", "/dl/5.html"}));
}

void WorkerTest::missingAndEmptyPages_data()
{
    missingAndEmptyPageRows();
}

// The site's empty page is no failure and the pages after it are read; a
// first page the site does not have is no site: a failure, not "all done".
void WorkerTest::missingAndEmptyPages()
{
    QFETCH(QByteArray, faultPath);
    QFETCH(Fault, fault);
    QFETCH(QByteArray, arg);
    QFETCH(QList<int>, empty);
    QFETCH(int, pagesDone);
    QFETCH(SiteError, error);
    QStringList expected = pageEvents(*site, pagesDone, true, empty);
    if (error == SiteError::None)
        expected << "B:true"
                 << "END";
    else
        expected << "F:" + QString::fromUtf8(site->baseUrl() + faultPath);
    site->clear();
    site->setFault(faultPath, fault, arg);
    UrlQueue queue;
    queuePages(queue, site->baseUrl(), 3);
    thread_html worker(queue, site->config());
    Recorder recorder(&worker);
    QVERIFY(runToEnd(worker, recorder));
    QCOMPARE(recorder.events, expected);
    QCOMPARE(recorder.outcomes[0].error, error);
    if (error == SiteError::Missing)
        QVERIFY2(recorder.outcomes[0].reason.contains(QStringLiteral("HTTP ") + QString::fromUtf8(arg)),
                 qPrintable(recorder.outcomes[0].reason));
}

void WorkerTest::pagesAnsweredOutOfOrderComeInOrder()
{
    SampleSite &h2 = siteOver(true);
    const QStringList expected = healthyRun(h2, 4);
    h2.clear();
    // Page 0 is held until pages 1 to 3 have been asked for, so they are
    // answered first; that needs them in flight together.
    h2.setFault("/dl/0.html", Fault::Gate);
    UrlQueue queue;
    queuePages(queue, h2.baseUrl(), 4);
    thread_html worker(queue, h2.config());
    Recorder recorder(&worker);
    worker.start();
    QTRY_COMPARE_WITH_TIMEOUT(h2.requestedPaths().size(), 4, kSiteWaitMs);
    QTest::qWait(200); // time for answers that arrive out of turn to be taken wrongly
    QVERIFY(recorder.events.isEmpty());
    h2.openGate("/dl/0.html");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.outcomes.size(), 1, kSiteWaitMs);
    QCOMPARE(recorder.events, expected);
    QList<QByteArray> paths = h2.requestedPaths();
    std::sort(paths.begin(), paths.end());
    QCOMPARE(paths, (QList<QByteArray>{"/dl/0.html", "/dl/1.html", "/dl/2.html", "/dl/3.html"}));
    QVERIFY(worker.waitForThread(kSiteWaitMs));
    QCOMPARE(worker.connectionsOpened(), 1L);
}

void WorkerTest::failureAfterEarlierEntries_data()
{
    QTest::addColumn<bool>("http2");
    QTest::addColumn<QList<QByteArray>>("asked"); // what the site may see besides pages 0 and 1

    // Page 1 fails after the pages behind it have been answered. Over
    // HTTP/1.1 nothing after the failing page is asked for; libcurl sends a
    // request again once when a reused connection dies before any answer.
    QTest::newRow("HTTP/1.1") << false << QList<QByteArray>{"/dl/1.html"};
    // Over HTTP/2 the three pages in flight with it, whose rows never show.
    QTest::newRow("HTTP/2") << true << QList<QByteArray>{"/dl/1.html", "/dl/2.html", "/dl/3.html", "/dl/4.html"};
}

void WorkerTest::failureAfterEarlierEntries()
{
    QFETCH(bool, http2);
    QFETCH(QList<QByteArray>, asked);
    SampleSite &site = siteOver(http2);
    site.setFault("/dl/1.html", Fault::Reset, "300");
    UrlQueue queue;
    queuePages(queue, site.baseUrl(), 7);
    thread_html worker(queue, site.config());
    Recorder recorder(&worker);
    QVERIFY(runToEnd(worker, recorder));

    const QString failure = "F:" + QString::fromUtf8(listingPageUrl(site.baseUrl(), 1));
    QCOMPARE(recorder.events.size(), 3 * 2 + 1 + 1);
    QCOMPARE(recorder.events[6], QStringLiteral("P:1"));
    QCOMPARE(recorder.events.last(), failure);
    QCOMPARE(recorder.outcomes.size(), 1);
    QCOMPARE(recorder.outcomes[0].error, SiteError::Connection);
    QVERIFY(!recorder.events.contains("B:true"));
    QVERIFY(!worker.isDone());
    QCOMPARE(queue.size(), 0); // the rest is dropped
    // In the order the site logged them, which over HTTP/2 need not be the
    // order they were sent in.
    QList<QByteArray> paths = site.requestedPaths();
    QVERIFY2(paths.removeOne("/dl/0.html"), paths.join(' ').constData());
    QVERIFY2(paths.contains("/dl/1.html"), paths.join(' ').constData());
    for (const QByteArray &path : paths)
        QVERIFY2(asked.contains(path), paths.join(' ').constData());
    QVERIFY(paths.size() <= asked.size() + 1);
}

// One row for each protocol the site can speak.
static void protocolRows()
{
    QTest::addColumn<bool>("http2");
    QTest::newRow("HTTP/1.1") << false;
    QTest::newRow("HTTP/2") << true;
}

void WorkerTest::refusalStopsFurtherRequests_data()
{
    protocolRows();
}

void WorkerTest::refusalStopsFurtherRequests()
{
    QFETCH(bool, http2);
    SampleSite &site = siteOver(http2);
    site.setFault("/dl/4.html", Fault::Status, "429");
    // Over HTTP/2 the refusal of page 4 comes in while the worker still waits
    // for page 1: the pages it takes after that are not reason to ask for more.
    if (http2)
        site.setFault("/dl/1.html", Fault::Gate);
    UrlQueue queue;
    queuePages(queue, site.baseUrl(), 12);
    thread_html worker(queue, site.config());
    Recorder recorder(&worker);
    if (http2) {
        // The gate opens from a timer once page 4 has been refused.
        QTimer gate;
        connect(&gate, &QTimer::timeout, this, [&] {
            if (site.requestsWhenRefused("/dl/4.html") >= 0) {
                gate.stop();
                site.openGate("/dl/1.html");
            }
        });
        gate.start(10);
        QVERIFY(runToEnd(worker, recorder));
        QVERIFY(!gate.isActive());
    } else {
        QVERIFY(runToEnd(worker, recorder));
    }

    // Pages 0 to 3 in full, then the refusal.
    QCOMPARE(recorder.outcomes[0].error, SiteError::Refused);
    QCOMPARE(recorder.outcomes[0].url, listingPageUrl(site.baseUrl(), 4));
    QCOMPARE(recorder.events.size(), 4 * 3 * 2 + 4 + 1);
    QCOMPARE(recorder.events[recorder.events.size() - 2], QStringLiteral("P:4"));
    // Page 5 and on would be asked for only after the refusal was in (over
    // HTTP/2, once page 1 was let go): none of them reaches the site. Pages
    // asked for before page 4 may still arrive after its answer went out.
    const int before = site.requestsWhenRefused("/dl/4.html");
    QList<QByteArray> paths = site.requestedPaths();
    QVERIFY2(before >= 0 && before <= paths.size(), paths.join(' ').constData());
    for (const QByteArray &late : paths.mid(before))
        QVERIFY2(QList<QByteArray>({"/dl/1.html", "/dl/2.html", "/dl/3.html"}).contains(late),
                 paths.join(' ').constData());
    std::sort(paths.begin(), paths.end());
    QCOMPARE(paths, (QList<QByteArray>{"/dl/0.html", "/dl/1.html", "/dl/2.html", "/dl/3.html", "/dl/4.html"}));
}

void WorkerTest::oneConnectionPerCollection_data()
{
    protocolRows();
}

void WorkerTest::oneConnectionPerCollection()
{
    QFETCH(bool, http2);
    SampleSite &site = siteOver(http2);
    UrlQueue queue;
    queuePages(queue, site.baseUrl(), 12);
    thread_html worker(queue, site.config());
    Recorder recorder(&worker);
    QVERIFY(runToEnd(worker, recorder));
    QCOMPARE(recorder.events.last(), QStringLiteral("END"));
    QCOMPARE(worker.connectionsOpened(), 1L);
    // One for the collection, and one for this request for the figures.
    QCOMPARE(site.control("stats").split('\n').first(), QByteArray("connections 2"));
    QCOMPARE(site.requestedPaths().size(), 12);
}

void WorkerTest::destroyingEndsAHangingWorker()
{
    site->setFault("/dl/0.html", Fault::Hang);
    SiteConfig config = site->config();
    config.limits.stall = config.limits.total = std::chrono::milliseconds(120000);
    UrlQueue queue;
    queuePages(queue, site->baseUrl(), 1);
    auto worker = std::make_unique<thread_html>(queue, config);
    Recorder recorder(worker.get());
    worker->start();
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), 1, kSiteWaitMs);
    QElapsedTimer timer;
    timer.start();
    worker.reset(); // stops the thread and waits for it
    // The limits are two minutes away: only the cancel ends it sooner.
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    QCoreApplication::processEvents();
    QVERIFY(recorder.events.isEmpty()); // cancelled: neither done nor failed
}

void WorkerTest::directFetchPagesInOrder_data()
{
    missingAndEmptyPageRows();
    QTest::newRow("all three") << QByteArray() << Fault::None << QByteArray() << QList<int>{} << 3 << SiteError::None;
    QTest::newRow("page 1 resets") << QByteArray("/dl/1.html") << Fault::Reset << QByteArray() << QList<int>{} << 1
                                   << SiteError::Connection;
    QTest::newRow("page 0 resets") << QByteArray("/dl/0.html") << Fault::Reset << QByteArray() << QList<int>{} << 0
                                   << SiteError::Connection;
}

void WorkerTest::directFetchPagesInOrder()
{
    QFETCH(QByteArray, faultPath);
    QFETCH(Fault, fault);
    QFETCH(QByteArray, arg);
    QFETCH(QList<int>, empty);
    QFETCH(int, pagesDone);
    QFETCH(SiteError, error);
    QStringList expected = pageEvents(*site, pagesDone, false, empty);
    expected << (error == SiteError::None ? QStringLiteral("END")
                                          : "F:" + QString::fromUtf8(site->baseUrl() + faultPath));
    site->clear();
    if (!faultPath.isEmpty())
        site->setFault(faultPath, fault, arg);

    NumberSite numbers(site->config());
    const std::unique_ptr<DirectFetch> job = numbers.directFetch(3);
    Recorder recorder(job.get());
    QVERIFY(runToEnd(*job, recorder));
    QCOMPARE(recorder.events, expected);
    QCOMPARE(recorder.outcomes.size(), 1); // one ending only
    QCOMPARE(recorder.outcomes[0].error, error);
    QVERIFY(!site->requestedPaths().contains("/dl/3.html"));
}

void WorkerTest::jobsInARowShareOneConnection()
{
    NumberSite numbers(site->config());
    for (int round = 0; round < 2; ++round) {
        const std::unique_ptr<DirectFetch> fetch = numbers.directFetch(3);
        Recorder fetched(fetch.get());
        QVERIFY(runToEnd(*fetch, fetched));
        QCOMPARE(fetched.events.size(), 3 * 3 + 3 + 1);
        QCOMPARE(fetched.events.last(), QStringLiteral("END"));

        const std::unique_ptr<MessageRead> read
            = numbers.messageRead(QStringLiteral("+8613000000001"), ReadPriority::Urgent);
        Recorder readBack(read.get());
        QVERIFY(runToEnd(*read, readBack));
        QCOMPARE(readBack.events.size(), 2);
        QCOMPARE(readBack.events.last(), QStringLiteral("END"));
        QVERIFY(readBack.events.first().startsWith("M:+8613000000001:"));
    }
    // One for all the jobs, and one for this request for the figures.
    QCOMPARE(site->control("stats").split('\n').first(), QByteArray("connections 2"));
    QCOMPARE(site->requestedPaths().size(), 2 * 4);
}

void WorkerTest::ownerDeletesAJobOnceItHasSaidEverything()
{
    NumberSite numbers(site->config());
    SiteJobs jobs;
    QPointer<DirectFetch> job = jobs.start(numbers.directFetch(3));
    Recorder recorder(job);
    // The thread is gone before this thread takes anything it handed over;
    // deferred deletes run then, as QTest::qWait() and some event
    // dispatchers run them.
    QVERIFY(job->waitForThread(kSiteWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(job);
    QTRY_VERIFY_WITH_TIMEOUT(job.isNull(), kSiteWaitMs);
    QCOMPARE(recorder.outcomes.size(), 1);
    QCOMPARE(recorder.events.size(), 3 * 3 + 3 + 1);
    QCOMPARE(jobs.count(), 0);
}

void WorkerTest::cancelledJobsEndPromptlyAndSayNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("collection") << "collection" << QByteArray("/dl/0.html");
    QTest::newRow("direct fetch") << "direct" << QByteArray("/dl/0.html");
    QTest::newRow("message read") << "read" << QByteArray("/message/1.html");
}

void WorkerTest::cancelledJobsEndPromptlyAndSayNothing()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, path);
    site->setFault(path, Fault::Hang);
    SiteConfig config = site->config();
    config.limits.stall = config.limits.total = std::chrono::milliseconds(120000);
    NumberSite numbers(config);
    UrlQueue queue;
    std::unique_ptr<SiteJob> job;
    if (kind == QLatin1String("collection")) {
        queuePages(queue, config.baseUrl, 1);
        job = numbers.collection(queue);
    } else if (kind == QLatin1String("direct")) {
        job = numbers.directFetch(3);
    } else {
        job = numbers.messageRead(QStringLiteral("1"), ReadPriority::Urgent);
    }
    Recorder recorder(job.get());
    job->start();
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), 1, kSiteWaitMs);
    // cancel() only asks; the thread ends on its own, long before the limits.
    job->cancel();
    QVERIFY(job->waitForThread(60000));
    QCoreApplication::processEvents();
    QVERIFY(recorder.events.isEmpty());
}

SITE_TEST_GUILESS_MAIN(WorkerTest)
#include "tst_worker.moc"
