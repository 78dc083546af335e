#include "numberkey.h"
#include "numberscan.h"
#include "numbersite.h"
#include "pageclient.h"
#include "readgate.h"
#include "sitejob.h"
#include "siterequests.h"
#include "siteset.h"
#include "sitetest.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>
#include <map>
#include <memory>

class ScanTest : public SiteTest
{
    Q_OBJECT
public:
    // Two pages of six cards give the 12 numbers the tests count on; some pick them by index, up
    // to all[7], so a smaller site would break them.
    ScanTest()
        : SiteTest(QStringList{"--pages", "2", "--cards", "6"})
    {
    }

private slots:
    void gateCountsRequestsAsTheyGoOut();
    void urgentReadsGoFirst();
    void gatedReadsAtTheSite();
    void stricterProfileAtTheGate();
    void scanReadsEveryNumberAndFailsOnlyTheFailing();
    void refusalPausesThenRetries();
    void refusalsInARowStop();
    void refusalPausesOnlyItsSite_data();
    void refusalPausesOnlyItsSite();
    void readOfASiteNotReadAsksNothing();
    void cancelDropsEverything();
    // How long a scan waits after a refusal or a site out of reach.
    void retryAfter_data();
    void retryAfter();
    void refusalPause_data();
    void refusalPause();
    void unreachableRetry_data();
    void unreachableRetry();

private:
    // The numbers of the site's listing pages; false if a page fails.
    [[nodiscard]] bool numbers(QStringList *out);
};

// Reads pages 0 and 1, which must match the page count given in the constructor. On false the list
// may hold the numbers of the first page.
bool ScanTest::numbers(QStringList *out)
{
    out->clear();
    PageClient client(site->config());
    for (int page = 0; page < 2; ++page) {
        const Extracted<NumberEntry> read = get_listing(client, listingPageUrl(site->baseUrl(), page));
        if (!read.ok() || read.entries.isEmpty())
            return false;
        for (const NumberEntry &e : read.entries)
            *out << e.手机号;
    }
    // Forgets the listing requests, so that the exact counts of requestedPaths() in the tests
    // cover message reads alone.
    site->clear();
    return true;
}

// What the scan said, in order.
struct ScanRecorder
{
    // Must be built before scan.start(), or early signals are lost. The lambdas keep this object's
    // address, so it has to stay in place for as long as the scan can still signal.
    explicit ScanRecorder(NumberScan &scan)
    {
        QObject::connect(&scan, &NumberScan::numberRead, &scan,
                         [this](const QString &number, const QList<MessageEntry> &, const QDateTime &answered) {
                             events << "R:" + number;
                             // Once false it stays false: a single answer without a valid time
                             // spoils the whole run.
                             dated = dated && answered.isValid();
                         });
        QObject::connect(&scan, &NumberScan::numberFailed, &scan,
                         [this](const QString &number, const SiteOutcome &) { events << "F:" + number; });
        QObject::connect(&scan, &NumberScan::paused, &scan, [this](const QDateTime &until, const SiteOutcome &) {
            events << QStringLiteral("PAUSED");
            // Measured when the signal arrives, so it comes out slightly shorter than the pause
            // the scan chose.
            pausedFor = QDateTime::currentDateTime().msecsTo(until);
        });
        QObject::connect(&scan, &NumberScan::resumed, &scan, [this] { events << QStringLiteral("RESUMED"); });
        QObject::connect(&scan, &NumberScan::stopped, &scan, [this](const SiteOutcome &why) {
            events << QStringLiteral("STOPPED");
            stopReason = why.reason;
        });
        QObject::connect(&scan, &NumberScan::finished, &scan, [this] { events << QStringLiteral("DONE"); });
    }
    // A scan ends in one of two ways, and waiting for either lets a test fail on the wrong ending
    // at once instead of running into its timeout.
    bool over() const { return events.contains("DONE") || events.contains("STOPPED"); }
    QStringList events;
    bool dated = true;
    // Stays -1 until a pause is seen, which fails the test's check for a value above 0.
    qint64 pausedFor = -1;
    QString stopReason;
};

void ScanTest::gateCountsRequestsAsTheyGoOut()
{
    // Twenty reads, the first six slow to get their request out (a loaded
    // machine), each answered 100 ms after it went out: never more than 4
    // under way, and no second in which more than 6 requests go out. Counted
    // from the starts, the seventh would go out within the second of the
    // slow six.
    ReadGate gate;
    QList<qint64> sends;
    int inFlight = 0;
    int most = 0;
    int done = 0;
    for (int i = 0; i < 20; ++i) {
        auto *job = new QObject;
        // Slow jobs 0 to 3 start at about 0 ms and go out at 400; jobs 4 and 5 start at 500, when
        // places come free, and go out at 900. Counting from the starts would let the seventh out
        // at about 1000, just 600 ms after the first. Counting from sent(), it has to wait until
        // 1400.
        gate.enqueue(job, false, [&, job, slow = i < 6] {
            most = std::max(most, ++inFlight);
            QTimer::singleShot(slow ? 400 : 0, job, [&, job] {
                const qint64 at = ReadGate::now();
                sends << at;
                // The gate gets the very time the test recorded, so both judge the spacing by the
                // same clock readings.
                gate.sent(job, at);
                QTimer::singleShot(100, job, [&, job] {
                    // Counted down before the delete, because the job's destruction is what gives
                    // its place back. Should the gate start the next job from within the delete, a
                    // later decrement would show one too many under way. The delete comes last
                    // since nothing may use the job after it.
                    --inFlight;
                    ++done;
                    delete job;
                });
            });
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(done, 20, 60000);
    QVERIFY2(most <= ReadGate::kMaxInFlight, qPrintable(QString::number(most)));
    QCOMPARE(most, ReadGate::kMaxInFlight); // and it does use them
    std::sort(sends.begin(), sends.end());
    // Compares each request with the one kMaxPerSecond places earlier. With a limit of 6, request
    // 6 must be a full second (in nanoseconds) after request 0, so no window shorter than that
    // holds seven.
    for (int i = ReadGate::kMaxPerSecond; i < sends.size(); ++i)
        QVERIFY2(sends[i] - sends[i - ReadGate::kMaxPerSecond] >= 1000000000,
                 qPrintable(QStringLiteral("request %1 out at %2 ns, request %3 at %4 ns")
                                .arg(i - ReadGate::kMaxPerSecond)
                                .arg(sends[i - ReadGate::kMaxPerSecond])
                                .arg(i)
                                .arg(sends[i])));
}

void ScanTest::urgentReadsGoFirst()
{
    // Declared before the jobs, so it outlives them and can still be told of their destruction
    // when the test ends.
    ReadGate gate;
    QStringList order;
    std::map<QString, std::unique_ptr<QObject>> jobs;
    const auto enqueue = [&](const QString &name, bool urgent) {
        std::unique_ptr<QObject> &job = jobs[name];
        job = std::make_unique<QObject>();
        // The callback just notes the name. A job keeps its place until its object is destroyed,
        // which is how four idle jobs fill the gate.
        gate.enqueue(job.get(), urgent, [&order, name] { order << name; });
    };
    // Four fill the gate; the rest wait.
    for (const char *name : {"s1", "s2", "s3", "s4", "s5", "s6"})
        enqueue(QString::fromLatin1(name), false);
    enqueue(QStringLiteral("r1"), true);
    enqueue(QStringLiteral("r2"), true);
    // Two ways to leave the queue: s5 is dropped while its object lives on, s6 is destroyed
    // without a word to the gate.
    gate.drop(jobs["s5"].get());
    jobs["s6"].reset(); // gone while waiting
    enqueue(QStringLiteral("s7"), false);
    // Checked without returning to the event loop, so the first four must have been started from
    // within enqueue() itself.
    QCOMPARE(order, (QStringList{"s1", "s2", "s3", "s4"}));
    // r1, r2 and s7 are left; s5 and s6 no longer count.
    QCOMPARE(gate.waiting(), 3);
    QVERIFY(gate.isWaiting(jobs["r1"].get()));
    // The four end; the waiting go in their order.
    for (const char *name : {"s1", "s2", "s3", "s4"})
        jobs[QString::fromLatin1(name)].reset();
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 7, 5000);
    QCOMPARE(order.mid(4), (QStringList{"r1", "r2", "s7"}));
    // The objects of r1, r2 and s7 are still alive and hold their places; those of s1 to s4 are
    // gone.
    QCOMPARE(gate.inFlight(), 3);
}

// A profile asking for fewer requests at once than the program's own limit
// is obeyed: the rest wait at the gate, none reaches the site.
void ScanTest::stricterProfileAtTheGate()
{
    QStringList all;
    QVERIFY(numbers(&all));
    for (int i = 0; i < 5; ++i)
        site->setFault(messagePageUrl("", all[i]), Fault::Gate);
    QJsonObject profile = QJsonDocument::fromJson(builtInProfile()->json).object();
    profile.insert(QStringLiteral("politeness"), QJsonObject{{"inFlight", 2}});
    const LoadedProfile loaded = loadSiteProfile(QJsonDocument(profile).toJson());
    QVERIFY(loaded.ok());
    SiteConfig config = site->config();
    config.limits.stall = config.limits.total = std::chrono::milliseconds(120000);
    config.profile = loaded.profile;
    NumberSite numbers(config);
    SiteJobs jobs;
    int ended = 0;
    for (int i = 0; i < 5; ++i) {
        MessageRead *read = jobs.start(numbers.messageRead(all[i], ReadPriority::Background));
        QObject::connect(read, &SiteJob::ended, read, [&ended] { ++ended; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), 2, kSiteWaitMs);
    QCOMPARE(numbers.readGate().inFlight(), 2);
    QCOMPARE(numbers.readGate().waiting(), 3);
    for (int i = 0; i < 5; ++i)
        site->openGate(messagePageUrl("", all[i]));
    QTRY_COMPARE_WITH_TIMEOUT(ended, 5, kSiteWaitMs);
    QCOMPARE(site->requestedPaths().size(), 5);
}

void ScanTest::gatedReadsAtTheSite()
{
    // Four background reads held at the site fill the gate; two more of them
    // and an urgent one wait. The urgent one goes at the first free place,
    // and a waiting one cancelled never reaches the site nor says anything.
    QStringList all;
    QVERIFY(numbers(&all));
    // The urgent one is held too, so that nothing passes it before it is seen.
    for (int i : {0, 1, 2, 3, 6})
        site->setFault(messagePageUrl("", all[i]), Fault::Gate);
    // Held answers must not run into the client's short test limits on a slow
    // (sanitized) run.
    SiteConfig config = site->config();
    config.limits.stall = config.limits.total = std::chrono::milliseconds(120000);
    // From here on this variable hides the member function numbers(), so the list has to be
    // fetched before it.
    NumberSite numbers(config);
    SiteJobs jobs;
    QStringList ended;
    const auto start = [&](const QString &number, ReadPriority priority) {
        // The read is connected after it was started, so the count relies on a read not ending
        // inside start().
        MessageRead *read = jobs.start(numbers.messageRead(number, priority));
        QObject::connect(read, &SiteJob::ended, read, [&ended, number] { ended << number; });
        return read;
    };
    for (int i = 0; i < 6; ++i)
        start(all[i], ReadPriority::Background);
    MessageRead *urgent = start(all[6], ReadPriority::Urgent);
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), ReadGate::kMaxInFlight, kSiteWaitMs);
    QVERIFY(urgent->isWaiting());
    // Numbers 4 and 5 from the background and the urgent 6; numbers 0 to 3 hold the four places.
    QCOMPARE(numbers.readGate().waiting(), 3);
    MessageRead *cancelled = jobs.start(numbers.messageRead(all[7], ReadPriority::Background));
    QObject::connect(cancelled, &SiteJob::ended, cancelled, [&ended] { ended << QStringLiteral("cancelled"); });
    // Cancelled after its signal was connected, so a stray ended would be caught in the list. The
    // count of waiting reads must fall back from 4 to 3 at once.
    cancelled->cancel();
    QCOMPARE(numbers.readGate().waiting(), 3);

    // Frees exactly one place. Number 6 must take it although 4 and 5 were queued earlier.
    site->openGate(messagePageUrl("", all[0]));
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), ReadGate::kMaxInFlight + 1, kSiteWaitMs);
    QCOMPARE(site->requestedPaths().last(), messagePageUrl("", all[6]));
    for (int i : {1, 2, 3, 6})
        site->openGate(messagePageUrl("", all[i]));
    // Numbers 0 to 6 each end once; an eighth entry would be the cancelled read.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 7, kSiteWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(jobs.count(), 0, kSiteWaitMs);
    QCOMPARE(numbers.readGate().inFlight(), 0);
    QVERIFY(!ended.contains(QStringLiteral("cancelled")));
    QVERIFY(!site->requestedPaths().contains(messagePageUrl("", all[7])));
    QCOMPARE(site->requestedPaths().size(), 7);
}

void ScanTest::scanReadsEveryNumberAndFailsOnlyTheFailing()
{
    QStringList all;
    QVERIFY(numbers(&all));
    QCOMPARE(all.size(), 12);
    // One broken connection must cost just that number: the other 11 are still read and the scan
    // ends as done, not stopped.
    site->setFault(messagePageUrl("", all[3]), Fault::Reset);
    NumberSite numbers(site->config());
    SiteJobs jobs;
    NumberScan scan(numbers, jobs);
    ScanRecorder recorder(scan);
    scan.start(all);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.over(), 60000);
    QCOMPARE(recorder.events.last(), QStringLiteral("DONE"));
    QCOMPARE(recorder.events.count("DONE"), 1);
    QCOMPARE(recorder.events.filter(QRegularExpression("^R:")).size(), 11);
    QCOMPARE(recorder.events.filter(QRegularExpression("^F:")), QStringList{"F:" + all[3]});
    QVERIFY(recorder.dated); // each answer gave the site's clock
    // Each once; libcurl asks once more when a kept-alive connection dies
    // before answering, as the reset one may.
    const QList<QByteArray> paths = site->requestedPaths();
    QCOMPARE(QSet<QByteArray>(paths.begin(), paths.end()).size(), 12);
    QVERIFY2(paths.size() <= 13, qPrintable(QString::number(paths.size())));
}

void ScanTest::refusalPausesThenRetries()
{
    QStringList all;
    QVERIFY(numbers(&all));
    const QByteArray refused = messagePageUrl("", all[0]);
    // The refusal carries its own wait of one second, which the scan should follow in place of its
    // default.
    site->setFault(refused, Fault::Status, "429/1");
    NumberSite numbers(site->config());
    SiteJobs jobs;
    NumberScan scan(numbers, jobs);
    ScanRecorder recorder(scan);
    scan.start(all.mid(0, 6));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.events.contains("PAUSED"), 60000);
    // For the second the site asked (a timer may round it up a little), not
    // the default half minute.
    QVERIFY2(recorder.pausedFor > 0 && recorder.pausedFor < ScanPatience{}.firstPauseMs / 2,
             qPrintable(QString::number(recorder.pausedFor)));
    // Has to be lifted before the pause runs out. Otherwise the retry is refused too, and the
    // counts of one resume and two requests no longer hold.
    site->setFault(refused, Fault::None);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.over(), 60000);
    QCOMPARE(recorder.events.last(), QStringLiteral("DONE"));
    QCOMPARE(recorder.events.count("RESUMED"), 1);
    QVERIFY(recorder.events.indexOf("RESUMED") > recorder.events.indexOf("PAUSED"));
    // The refused number goes back into the scan instead of failing, so its read must come after
    // the resume.
    QVERIFY(recorder.events.indexOf("R:" + all[0]) > recorder.events.indexOf("RESUMED"));
    QCOMPARE(recorder.events.filter(QRegularExpression("^R:")).size(), 6);
    // Once refused and once retried.
    QCOMPARE(site->requestedPaths().count(refused), 2);
}

void ScanTest::refusalsInARowStop()
{
    QStringList all;
    QVERIFY(numbers(&all));
    for (const QString &number : all)
        site->setFault(messagePageUrl("", number), Fault::Status, "503/0");
    NumberSite numbers(site->config());
    SiteJobs jobs;
    NumberScan scan(numbers, jobs);
    ScanRecorder recorder(scan);
    scan.start(all);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.over(), 60000);
    QCOMPARE(recorder.events.last(), QStringLiteral("STOPPED"));
    QVERIFY2(recorder.stopReason.contains(QLatin1String("503")), qPrintable(recorder.stopReason));
    QVERIFY(!scan.isRunning());
    // Nothing more is asked once it has stopped.
    const int asked = site->requestedPaths().size();
    // That nothing more is asked cannot be told: a while for it to be.
    QTest::qWait(300);
    QCOMPARE(site->requestedPaths().size(), asked);
    // Giving up must come before every number has been tried, here fewer than 12 requests.
    QVERIFY(asked < all.size());
}

void ScanTest::refusalPausesOnlyItsSite_data()
{
    QTest::addColumn<QByteArray>("refusal"); // every page of the first site answers this
    QTest::newRow("too many, come back in a minute") << QByteArray("429/60");
    QTest::newRow("unavailable until the scan gives up on it") << QByteArray("503/0");
}

// Two sites listing the same numbers, the first refusing every page: its
// reads wait or fail, and the other site's numbers are all read meanwhile.
void ScanTest::refusalPausesOnlyItsSite()
{
    QFETCH(QByteArray, refusal);
    QStringList all;
    QVERIFY(numbers(&all));
    SampleSite other({"--pages", "2", "--cards", "6"});
    QVERIFY(other.isRunning());
    for (const QString &number : all)
        site->setFault(messagePageUrl("", number), Fault::Status, refusal);
    SiteSet sites(site->config());
    sites.setOthers({{QStringLiteral("other"), other.config()}});
    SiteJobs jobs;
    NumberScan scan(sites, jobs);
    ScanRecorder recorder(scan);
    QStringList both;
    for (const QString &number : all.mid(0, 6))
        both << number << numberKey(QStringLiteral("other"), number);
    scan.start(both);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events.filter(QRegularExpression("^R:")).size(), 6, 60000);
    for (const QString &event : recorder.events.filter(QRegularExpression("^R:")))
        QVERIFY2(event.endsWith(QStringLiteral("@other")), qPrintable(event));
    QCOMPARE(other.requestedPaths().size(), 6);
    if (refusal.startsWith("429")) {
        QVERIFY(scan.isPaused());
        QVERIFY(!recorder.events.contains("DONE"));
    } else {
        // Given up on for its site alone: its numbers fail, the scan ends.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.over(), 60000);
        QCOMPARE(recorder.events.last(), QStringLiteral("DONE"));
        QVERIFY(!recorder.events.contains("STOPPED"));
        QCOMPARE(recorder.events.filter(QRegularExpression("^F:")).size(), 6);
    }
    scan.cancel();
    for (const QString &number : all)
        site->setFault(messagePageUrl("", number), Fault::None);
}

// A number of a site not read now fails at once with why, and takes no
// turn at any site's gate.
void ScanTest::readOfASiteNotReadAsksNothing()
{
    site->clear();
    SiteSet sites(site->config());
    SiteJobs jobs;
    MessageRead *read = jobs.start(sites.messageRead(QStringLiteral("+15550001@gone"), ReadPriority::Background));
    QCOMPARE(sites.builtIn().readGate().inFlight(), 0);
    QCOMPARE(sites.builtIn().readGate().waiting(), 0);
    QSignalSpy ended(read, &SiteJob::ended);
    QVERIFY(ended.wait(30000));
    const SiteOutcome outcome = ended.first().first().value<SiteOutcome>();
    QCOMPARE(outcome.error, SiteError::Missing);
    QVERIFY2(outcome.reason.contains(QStringLiteral("现在不读")), qPrintable(outcome.reason));
    QVERIFY(site->requestedPaths().isEmpty());
}

void ScanTest::cancelDropsEverything()
{
    QStringList all;
    QVERIFY(numbers(&all));
    for (const QString &number : all)
        site->setFault(messagePageUrl("", number), Fault::Hang);
    SiteConfig config = site->config();
    // Two minutes is longer than the 60 s waits below, so reads that end in time were ended by the
    // cancel and not by a limit.
    config.limits.stall = config.limits.total = std::chrono::milliseconds(120000);
    NumberSite numbers(config);
    SiteJobs jobs;
    NumberScan scan(numbers, jobs);
    const ReadGate &gate = numbers.readGate();
    ScanRecorder recorder(scan);
    scan.start(all);
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), ReadGate::kMaxInFlight, 60000);
    scan.cancel();
    // The hanging requests end at once, long before their limits.
    QTRY_COMPARE_WITH_TIMEOUT(jobs.count(), 0, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(gate.inFlight(), 0, 60000);
    // The eight numbers that had not gone out are dropped from the queue as well.
    QCOMPARE(gate.waiting(), 0);
    // A cancel is silent: no failed numbers, and neither a finished nor a stopped signal.
    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(site->requestedPaths().size(), ReadGate::kMaxInFlight);
}

// Qt Test runs retryAfter() once for each row here. A result of -1 means no usable wait was given,
// which differs from 0, a wait that is already over.
void ScanTest::retryAfter_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("answered"); // the answer's Date, ISO, UTC; empty for none
    QTest::addColumn<int>("seconds");
    const QString date = QStringLiteral("2026-12-18T10:00:00");
    QTest::newRow("seconds") << QByteArray("120") << date << 120;
    QTest::newRow("seconds with spaces") << QByteArray(" 30 ") << QString() << 30;
    QTest::newRow("zero") << QByteArray("0") << date << 0;
    QTest::newRow("negative") << QByteArray("-5") << date << -1;
    // Too big for an int, so it is held at the largest one instead of wrapping round to a small or
    // negative wait.
    QTest::newRow("absurdly large") << QByteArray("99999999999999") << date << std::numeric_limits<int>::max();
    QTest::newRow("a date against the answer's own clock")
        << QByteArray("Fri, 18 Dec 2026 11:00:00 GMT") << date << 3600;
    QTest::newRow("a date against ours when the answer gave none")
        << QByteArray("Fri, 18 Dec 2026 10:10:00 GMT") << QString() << 600;
    // An hour before the answer's date would be -3600; it becomes 0, so it can't be mistaken for
    // the -1 of an unreadable value.
    QTest::newRow("a date in the past") << QByteArray("Fri, 18 Dec 2026 09:00:00 GMT") << date << 0;
    QTest::newRow("garbage") << QByteArray("soon") << date << -1;
    QTest::newRow("absent") << QByteArray() << date << -1;
}

void ScanTest::retryAfter()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, answered);
    QFETCH(int, seconds);
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-18T10:00:00Z"), Qt::ISODate);
    // With no date in the row this is an invalid QDateTime, which makes the function measure from
    // now instead: 10:10 less 10:00 gives 600 s.
    const QDateTime at = answered.isEmpty() ? QDateTime() : QDateTime::fromString(answered + "Z", Qt::ISODate);
    QCOMPARE(retryAfterSeconds(value, at, now), seconds);
}

// Bounds rather than exact values, as jitter moves the result. A wait asked for may grow by up to
// a tenth: 120 s gives 120000 to 132000 ms. One not asked for (-1) falls between half and the
// whole of the doubled pause: the third in a row is 30 s times 4, so 60000 to 120000 ms.
void ScanTest::refusalPause_data()
{
    QTest::addColumn<int>("retryAfterS");
    QTest::addColumn<int>("inARow");
    QTest::addColumn<int>("leastMs");
    QTest::addColumn<int>("mostMs");
    // The watch's patience: an hour at most as asked, 30 s doubled up to 30 minutes.
    QTest::newRow("as asked, a little more") << 120 << 1 << 120000 << 132000;
    QTest::newRow("asked more than an hour") << 86400 << 1 << 3600000 << 3600000;
    QTest::newRow("asked none: never an instant retry") << 0 << 5 << 1000 << 1100;
    QTest::newRow("not said, first") << -1 << 1 << 15000 << 30000;
    QTest::newRow("not said, third") << -1 << 3 << 60000 << 120000;
    // Doubling 30 s 39 times goes far beyond an int, so this row also shows that the cap holds
    // where plain int arithmetic would overflow.
    QTest::newRow("not said, many: at most 30 minutes") << -1 << 40 << 900000 << 1800000;
}

void ScanTest::refusalPause()
{
    QFETCH(int, retryAfterS);
    QFETCH(int, inARow);
    QFETCH(int, leastMs);
    QFETCH(int, mostMs);
    ScanPatience watch;
    watch.maxAskedPauseMs = 3600 * 1000;
    watch.maxPauseMs = 1800 * 1000;
    // Jitter runs from 0 up to but not including 1, so both ends of the range and its middle are
    // tried.
    for (const double jitter : {0.0, 0.5, 0.999}) {
        const int ms = refusalPauseMs(watch, retryAfterS, inARow, jitter);
        QVERIFY2(ms >= leastMs && ms <= mostMs, qPrintable(QStringLiteral("%1 at jitter %2").arg(ms).arg(jitter)));
    }
    // Jitter spreads it unless it is at a bound.
    if (leastMs != mostMs)
        QVERIFY(refusalPauseMs(watch, retryAfterS, inARow, 0.0) < refusalPauseMs(watch, retryAfterS, inARow, 0.9));
}

// In each row the least wait is about three quarters of the most. The fourth failure waits eight
// times as long as the first, 5000 ms becoming 40000, and the 60th no longer than the fourth. Past
// the long outage limit the wait follows longRetryMs: 300000 ms at most, 225000 at least.
void ScanTest::unreachableRetry_data()
{
    QTest::addColumn<int>("inARow");
    QTest::addColumn<qint64>("outageMs");
    QTest::addColumn<int>("leastMs");
    QTest::addColumn<int>("mostMs");
    QTest::newRow("first failure") << 1 << qint64(0) << 5000 << 6667;
    QTest::newRow("fourth") << 4 << qint64(60000) << 40000 << 53334;
    QTest::newRow("an hour out: still within a minute") << 60 << qint64(60 * 60000) << 40000 << 53334;
    QTest::newRow("over an hour and a quarter out: once a round") << 80 << qint64(76 * 60000) << 225000 << 300000;
}

void ScanTest::unreachableRetry()
{
    QFETCH(int, inARow);
    QFETCH(qint64, outageMs);
    QFETCH(int, leastMs);
    QFETCH(int, mostMs);
    ScanPatience watch; // as the saved numbers' watch has it
    // The limit of 75 minutes lies between the last two rows: 60 minutes out still gets the short
    // retry, 76 minutes the long one.
    watch.longOutageMs = 75 * 60 * 1000;
    watch.longRetryMs = 5 * 60 * 1000;
    for (const double jitter : {0.0, 0.5, 0.999}) {
        const int ms = unreachableRetryMs(watch, inARow, outageMs, jitter);
        QVERIFY2(ms >= leastMs && ms <= mostMs, qPrintable(QStringLiteral("%1 at jitter %2").arg(ms).arg(jitter)));
    }
}

SITE_TEST_GUILESS_MAIN(ScanTest)
#include "tst_scan.moc"
