/*
 * Fetches pages over HTTPS from a sample site run for the tests and checks what PageClient,
 * get_listing() and get_content() make of them: entries, error kinds, reasons and final addresses.
 * A test can set a fault on a path of the site, fetch that path, and then compare the result,
 * often together with the list of paths the site was asked for. Those exact comparisons need a
 * request list that starts empty for the test. Configs are copied before limits or mirrors are
 * changed. The last tests turn to threads and connections: cancelling a hanging request, reusing
 * and dropping connections, and several clients at once.
 */
#include "clientpool.h"
#include "numbersite.h"
#include "pageclient.h"
#include "siterequests.h"
#include "sitetest.h"

#include <QtTest>

class ClientTest : public SiteTest
{
    Q_OBJECT
public:
    ClientTest()
        : SiteTest({})
    {
    }

private slots:
    void listingOverTls();
    void gbkListingOverTls();
    void sendsOnlyTheUserAgentOfOurOwn();
    void errorStatusPages_data();
    void errorStatusPages();
    void failures_data();
    void failures();
    void followsRedirects_data();
    void followsRedirects();
    void redirectsToAnotherHost_data();
    void redirectsToAnotherHost();
    void certificateProblems_data();
    void certificateProblems();
    void connectionRefused();
    void cancelFlagEndsHangingRequest();
    void messagePageReachesEncodedPath_data();
    void messagePageReachesEncodedPath();
    void reusesOneConnection();
    // After a wake the kept-alive connection may be dead: the next job opens another.
    void droppedPoolOpensAnew();
    void clientsOnSeveralThreadsAtOnce();
};

void ClientTest::listingOverTls()
{
    PageClient client(site->config());
    const Extracted<NumberEntry> page = get_listing(client, listingPageUrl(site->baseUrl(), 0));
    QVERIFY2(page.ok(), qPrintable(page.outcome.reason));
    QCOMPARE(page.entries.size(), 12); // the sample site's cards per page; decoys excluded
    for (const NumberEntry &e : page.entries) {
        QVERIFY(e.手机号.startsWith(QLatin1Char('+')));
        // The link is relative to the site and keeps the plus as it is: +8613000000001 must give
        // /message/+8613000000001.html.
        QCOMPARE(e.链接, QStringLiteral("/message/") + e.手机号 + QStringLiteral(".html"));
        QVERIFY(!e.状态.isEmpty());
        QVERIFY(!e.国家.isEmpty());
    }
    // The whole list is compared, so a second fetch of the page, or a request for anything else,
    // fails here too.
    QCOMPARE(site->requestedPaths(), QList<QByteArray>{"/dl/0.html"});
}

void ClientTest::gbkListingOverTls()
{
    // Page 3 is GBK with no charset in the response header.
    PageClient client(site->config());
    const Extracted<NumberEntry> page = get_listing(client, listingPageUrl(site->baseUrl(), 3));
    QVERIFY2(page.ok(), qPrintable(page.outcome.reason));
    QCOMPARE(page.entries.size(), 12);
    // Text decoded with the wrong charset would still be non-empty, so the names are checked
    // against a list instead of with isEmpty() as for page 0.
    const QStringList countries{"中国", "美国", "英国", "加拿大", "俄罗斯", "菲律宾", "瑞典", "荷兰", "法国"};
    for (const NumberEntry &e : page.entries)
        QVERIFY2(countries.contains(e.国家), qPrintable(e.国家));
}

void ClientTest::sendsOnlyTheUserAgentOfOurOwn()
{
    PageClient client(site->config());
    QVERIFY(client.get(listingPageUrl(site->baseUrl(), 0)).ok());
    const QByteArray sent = site->control("headers");
    // The line end is part of the match, so anything appended to the user agent fails as well.
    QVERIFY2(sent.contains("User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                           "Gecko) Chrome/79.0.3945.88 Safari/537.36\n"),
             sent.constData());
    QVERIFY(!sent.contains("Cookie"));
}

void ClientTest::errorStatusPages_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<long>("status");
    QTest::addColumn<QString>("refusal"); // the page's failure reason; empty: a page without numbers
    QTest::newRow("404 beyond the last page") << QByteArray("/dl/19.html") << Fault::None << 404L << QString();
    // 410 is expected to act like 404: its empty refusal takes the branch where both calls succeed
    // and the listing has no entries.
    QTest::newRow("410 gone") << QByteArray("/dl/1.html") << Fault::Status << 410L << QString();
    QTest::newRow("403 forbidden") << QByteArray("/dl/1.html") << Fault::Status << 403L
                                   << QStringLiteral("HTTP 403 Forbidden");
    // The reason carries the Retry-After value for 429 and 503; the 403 and 500 rows expect the
    // status line alone.
    QTest::newRow("429 too many requests") << QByteArray("/dl/1.html") << Fault::Status << 429L
                                           << QStringLiteral("HTTP 429 Too Many Requests (Retry-After: 120)");
    QTest::newRow("500 server error") << QByteArray("/dl/1.html") << Fault::Status << 500L
                                      << QStringLiteral("HTTP 500 Internal Server Error");
    QTest::newRow("503 unavailable") << QByteArray("/dl/1.html") << Fault::Status << 503L
                                     << QStringLiteral("HTTP 503 Service Unavailable (Retry-After: 120)");
}

void ClientTest::errorStatusPages()
{
    QFETCH(QByteArray, path);
    QFETCH(Fault, fault);
    QFETCH(long, status);
    QFETCH(QString, refusal);
    // The status travels as the fault's argument. The 404 row sets no fault, as the site has no
    // page 19 and answers 404 by itself.
    if (fault != Fault::None)
        site->setFault(path, fault, QByteArray::number(qlonglong(status)));
    PageClient client(site->config());
    // The request itself completes, whatever the status.
    const PageResult raw = client.get(site->baseUrl() + path);
    QVERIFY(raw.ok());
    QCOMPARE(raw.status, status);
    QVERIFY(!raw.body.isEmpty());
    // Both calls get the same address, though it is a listing's: the status has to settle the
    // outcome whichever kind of page was asked for.
    const Extracted<NumberEntry> page = get_listing(client, site->baseUrl() + path);
    const Extracted<MessageEntry> messages = get_content(client, site->baseUrl() + path);
    if (refusal.isEmpty()) {
        QVERIFY(page.ok());
        QVERIFY(page.entries.isEmpty());
        QVERIFY(messages.ok());
    } else {
        QVERIFY(!page.ok());
        QCOMPARE(page.outcome.error, SiteError::Refused);
        QCOMPARE(page.outcome.reason, refusal);
        QCOMPARE(page.outcome.url, site->baseUrl() + path);
        QCOMPARE(messages.outcome.error, SiteError::Refused);
    }
}

void ClientTest::failures_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("arg");
    QTest::addColumn<SiteError>("kind");
    // An empty reason leaves the wording open; failures() then checks just the kind and that some
    // reason is given.
    QTest::addColumn<QString>("reason");
    QTest::newRow("reset before headers") << Fault::Reset << QByteArray() << SiteError::Connection << QString();
    QTest::newRow("reset in the body") << Fault::ResetBody << QByteArray() << SiteError::Connection << QString();
    QTest::newRow("empty 200 body") << Fault::Empty << QByteArray() << SiteError::NotAPage
                                    << QStringLiteral("empty body");
    // Built from the configured limit, so the expected text follows it when it changes. Silence
    // before the headers and silence in the middle of the body must both end with this same
    // reason. QtTest calls a data function before init(), so the site has to exist by then.
    const QString stalled = QStringLiteral("no data for %1 ms").arg(site->config().limits.stall.count());
    QTest::newRow("hang before headers") << Fault::Hang << QByteArray() << SiteError::Timeout << stalled;
    QTest::newRow("stall in the body") << Fault::StallBody << QByteArray() << SiteError::Timeout << stalled;
    // 3 MiB against the cap of 1 MiB that failures() sets, so the body is three times too large.
    QTest::newRow("body over the cap") << Fault::Huge << QByteArray::number(3 * 1024 * 1024) << SiteError::TooLarge
                                       << QString();
    // Nothing should be listening on that port, so a client that followed the redirect would fail
    // with Connection. The kind Redirect shows that it stopped before connecting.
    QTest::newRow("redirect to plain http")
        << Fault::Redirect << "http://127.0.0.1:" + QByteArray::number(unusedPort()) + "/dl/1.html"
        << SiteError::Redirect << QString();
    QTest::newRow("redirect to itself") << Fault::Redirect << QByteArray("/dl/1.html") << SiteError::Redirect
                                        << QString();
    // One more than is followed: the same fault with 5 succeeds in followsRedirects().
    QTest::newRow("six redirects in a row") << Fault::Hops << QByteArray("6") << SiteError::Redirect << QString();
}

void ClientTest::followsRedirects_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("arg");
    QTest::addColumn<QByteArray>("finalPath");
    QTest::newRow("moved permanently within the site")
        << Fault::Moved << QByteArray("/moved/dl/1.html") << QByteArray("/moved/dl/1.html");
    QTest::newRow("found, absolute address")
        << Fault::Redirect << site->baseUrl() + "/moved/dl/1.html" << QByteArray("/moved/dl/1.html");
    // The hop count in the final address shows that all five redirects were taken: the fifth leads
    // to ?hop=5, which answers with the page.
    QTest::newRow("five redirects in a row") << Fault::Hops << QByteArray("5") << QByteArray("/dl/1.html?hop=5");
}

void ClientTest::followsRedirects()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, arg);
    QFETCH(QByteArray, finalPath);
    PageClient client(site->config());
    // Fetched before the fault is set, as afterwards this path answers with a redirect. It gives
    // the numbers that the redirected page must match.
    const Extracted<NumberEntry> direct = get_listing(client, listingPageUrl(site->baseUrl(), 1));
    QVERIFY(!direct.entries.isEmpty());

    site->setFault("/dl/1.html", fault, arg);
    const PageResult raw = client.get(listingPageUrl(site->baseUrl(), 1));
    QVERIFY2(raw.ok(), qPrintable(raw.outcome.reason));
    QCOMPARE(raw.status, 200L);
    // finalUrl is the address where the redirects ended, not the one that was asked for.
    QCOMPARE(raw.finalUrl, site->baseUrl() + finalPath);
    const Extracted<NumberEntry> moved = get_listing(client, listingPageUrl(site->baseUrl(), 1));
    QVERIFY2(moved.ok(), qPrintable(moved.outcome.reason));
    // The sizes are compared first so that the loop below cannot index past the end of
    // moved.entries.
    QCOMPARE(moved.entries.size(), direct.entries.size());
    for (int i = 0; i < direct.entries.size(); ++i)
        QCOMPARE(moved.entries[i].手机号, direct.entries[i].手机号);
}

void ClientTest::redirectsToAnotherHost_data()
{
    QTest::addColumn<bool>("listed"); // the other host is one of the profile's mirrors
    QTest::newRow("a host the profile does not list: refused, nothing asked of it") << false;
    QTest::newRow("a mirror the profile lists: followed") << true;
}

void ClientTest::redirectsToAnotherHost()
{
    QFETCH(bool, listed);
    SampleSite other({"--pages", "2"});
    QVERIFY(other.isRunning());
    site->setFault("/dl/1.html", Fault::Redirect, other.baseUrl() + "/dl/1.html");
    SiteConfig config = site->config();
    // The profile is held by pointer, and copying the config copies just that pointer. A mirror
    // added in place would reach the other configs that share the profile, so it goes into a copy.
    auto profile = std::make_shared<SiteProfile>(*config.profile);
    if (listed)
        profile->mirrors << other.baseUrl();
    config.profile = profile;
    PageClient client(config);
    const Extracted<NumberEntry> page = get_listing(client, listingPageUrl(site->baseUrl(), 1));
    // Cleared before the first check, because a failed check or the early return below leaves the
    // function at once.
    site->setFault("/dl/1.html", Fault::None);
    if (!listed) {
        QCOMPARE(page.outcome.error, SiteError::Redirect);
        QVERIFY2(page.outcome.reason.contains(QStringLiteral("does not list")), qPrintable(page.outcome.reason));
        // The error alone would not show when the client stopped; the empty list shows that the
        // other host was never asked for a page.
        QVERIFY(other.requestedPaths().isEmpty());
        return;
    }
    QVERIFY2(page.ok(), qPrintable(page.outcome.reason));
    QVERIFY(!page.entries.isEmpty());
    QCOMPARE(other.requestedPaths(), QList<QByteArray>{"/dl/1.html"});
}

void ClientTest::failures()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, arg);
    QFETCH(SiteError, kind);
    QFETCH(QString, reason);
    site->setFault("/dl/1.html", fault, arg);
    SiteConfig config = site->config();
    // Lowered for the row with the 3 MiB body. The config is this test's own copy, so the site's
    // limits stay as they were.
    config.limits.maxBody = 1024 * 1024;
    PageClient client(config);
    const Extracted<NumberEntry> page = get_listing(client, listingPageUrl(site->baseUrl(), 1));
    QVERIFY(!page.ok());
    // Holds also where the connection breaks or stalls in the middle of the body: entries from the
    // part that did arrive must not be handed out.
    QVERIFY(page.entries.isEmpty());
    QVERIFY(!page.outcome.reason.isEmpty());
    qInfo("reason: %s", qPrintable(page.outcome.reason));
    QCOMPARE(page.outcome.error, kind);
    if (!reason.isEmpty())
        QCOMPARE(page.outcome.reason, reason);
    // The client stays usable after a failure.
    QVERIFY(get_listing(client, listingPageUrl(site->baseUrl(), 2)).ok());
}

void ClientTest::certificateProblems_data()
{
    QTest::addColumn<QString>("cert");
    QTest::newRow("unknown CA") << "otherca-server";
    QTest::newRow("other host name") << "wronghost";
    QTest::newRow("expired") << "expired";
}

void ClientTest::certificateProblems()
{
    QFETCH(QString, cert);
    // The certificate is an argument given when a site starts, so each row runs a site of its own.
    SampleSite bad({QStringLiteral("--cert"), cert});
    QVERIFY(bad.isRunning());
    PageClient client(bad.config());
    const Extracted<NumberEntry> page = get_listing(client, listingPageUrl(bad.baseUrl(), 0));
    QVERIFY(!page.ok());
    QVERIFY(page.entries.isEmpty());
    QCOMPARE(page.outcome.error, SiteError::Certificate);
    // The wording comes from below this program and may differ between TLS libraries, so either
    // word will do.
    QVERIFY2(page.outcome.reason.contains(QLatin1String("certificate"), Qt::CaseInsensitive)
                 || page.outcome.reason.contains(QLatin1String("SSL"), Qt::CaseInsensitive),
             qPrintable(page.outcome.reason));
}

void ClientTest::connectionRefused()
{
    const int port = unusedPort();
    QVERIFY(port > 0);
    SiteConfig config = site->config();
    config.baseUrl = "https://127.0.0.1:" + QByteArray::number(port);
    PageClient client(config);
    const Extracted<NumberEntry> page = get_listing(client, listingPageUrl(config.baseUrl, 0));
    QVERIFY(!page.ok());
    QCOMPARE(page.outcome.error, SiteError::Connection);
    QVERIFY(!page.outcome.reason.isEmpty());
}

void ClientTest::cancelFlagEndsHangingRequest()
{
    site->setFault("/dl/0.html", Fault::Hang);
    SiteConfig config = site->config();
    config.limits.stall = config.limits.total = std::chrono::milliseconds(120000);
    // Declared before the client, which is given its address, so that the flag is destroyed after
    // the client.
    std::atomic<bool> cancel{false};
    PageClient client(config);
    client.watchCancelFlag(&cancel);
    // Written on the other thread and read here only after wait() has returned true, so it needs
    // no lock.
    PageResult result;
    std::unique_ptr<QThread> thread(QThread::create([&] { result = client.get(listingPageUrl(config.baseUrl, 0)); }));
    QElapsedTimer timer;
    thread->start();
    // Wait until the request has reached the site. Cancelled earlier, it might never be sent, and
    // the test would not cover one that is already hanging.
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths(), QList<QByteArray>{"/dl/0.html"}, kSiteWaitMs);
    timer.start();
    // Set before wake(), so that a client roused by it finds the flag true; the other way round it
    // could look too early and go back to waiting.
    cancel = true;
    client.wake();
    // The limits are two minutes away; only the flag can end it sooner.
    QVERIFY(thread->wait(60000));
    qInfo("cancelled after %lld ms", timer.elapsed());
    QVERIFY(!result.ok());
    QCOMPARE(result.outcome.error, SiteError::Cancelled);
}

void ClientTest::messagePageReachesEncodedPath_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("plus stays literal") << "+8613000000001" << QByteArray("/message/+8613000000001.html");
    // The slashes are encoded, so the number stays a single name below /message/ and cannot lead
    // to /dl/1.html.
    QTest::newRow("traversal attempt") << "../../dl/1" << QByteArray("/message/..%2F..%2Fdl%2F1.html");
    // Left as they are, ? would start a query and # a fragment, and the site would be asked for
    // /message/1 instead.
    QTest::newRow("query and fragment") << "1?x=1#f" << QByteArray("/message/1%3Fx=1%23f.html");
    // The percent sign is encoded itself, so decoding once gives back 50%2F and not "50/".
    QTest::newRow("percent") << "50%2F" << QByteArray("/message/50%252F.html");
    QTest::newRow("surrounding spaces kept") << " 123 " << QByteArray("/message/%20123%20.html");
    // A raw line break would end the request line early. The Chinese character becomes its three
    // UTF-8 bytes, E5 8F B7.
    QTest::newRow("control and non-ASCII") << "1\r\n号" << QByteArray("/message/1%0D%0A%E5%8F%B7.html");
    QTest::newRow("sub-delimiters") << "a!$&'()*,;=" << QByteArray("/message/a!$&'()*,;=.html");
}

void ClientTest::messagePageReachesEncodedPath()
{
    QFETCH(QString, number);
    QFETCH(QByteArray, path);
    const QByteArray url = messagePageUrl(site->baseUrl(), number);
    QCOMPARE(url, site->baseUrl() + path);
    PageClient client(site->config());
    const Extracted<MessageEntry> messages = get_content(client, url);
    QVERIFY2(messages.ok(), qPrintable(messages.outcome.reason));
    QVERIFY(messages.entries.isEmpty()); // unknown number: the site's 404 page
    // The address was checked as built; this checks it as it arrived, since a client may still
    // rewrite a path on the way, for example by folding the dots.
    QCOMPARE(site->requestedPaths(), QList<QByteArray>{path});
}

void ClientTest::reusesOneConnection()
{
    PageClient client(site->config());
    for (int page = 0; page < 5; ++page)
        QVERIFY(get_listing(client, listingPageUrl(site->baseUrl(), page)).ok());
    // The count runs over the client's whole life, so five pages fetched in a row must leave it at
    // 1.
    QCOMPARE(client.connectionsOpened(), 1L);
}

void ClientTest::droppedPoolOpensAnew()
{
    ClientPool pool(site->config());
    const QByteArray url = listingPageUrl(site->baseUrl(), 0);
    std::unique_ptr<PageClient> client = pool.lend();
    QVERIFY(get_listing(*client, url).ok());
    pool.takeBack(std::move(client));
    client = pool.lend();
    QCOMPARE(client->connectionsOpened(), 1L); // the kept one
    QVERIFY(get_listing(*client, url).ok());
    QCOMPARE(client->connectionsOpened(), 1L);
    pool.takeBack(std::move(client));
    // The client has to be given back first, so that it is lying idle in the pool when the idle
    // ones are dropped.
    pool.dropIdle();
    client = pool.lend();
    // A count of 0 tells a new client from the kept one, which would still show 1.
    QCOMPARE(client->connectionsOpened(), 0L);
    QVERIFY(get_listing(*client, url).ok());
    QCOMPARE(client->connectionsOpened(), 1L);
}

void ClientTest::clientsOnSeveralThreadsAtOnce()
{
    // The collection and the window's jobs each fetch with a client of their
    // own, on threads of their own, at the same time. Every connection here
    // is new, so TLS sessions open and close on all threads at once.
    constexpr int kThreads = 3;
    constexpr int kRequests = 12;
    const SiteConfig config = site->config();
    QAtomicInt failures;
    QString firstError;
    QMutex errorMutex;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value: the threads start after this loop, when a reference to it would
        // no longer be valid. The other variables are shared by reference and outlive the threads,
        // which are waited for below.
        threads.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < kRequests; ++i) {
                PageClient client(config);
                // Each thread starts on a different page and goes round pages 0 to 3: thread 2
                // asks for 2, 3, 0, 1 and so on. Different pages, the GBK one among them, are thus
                // fetched at the same time.
                const PageResult page = client.get(listingPageUrl(config.baseUrl, (t + i) % 4));
                // ok() is true for an error status too, so the status is checked as well.
                if (!page.ok() || page.status != 200) {
                    failures.ref();
                    // The counter is atomic, but the string is not, so it is read and written
                    // under the lock. The first reason to arrive is kept.
                    QMutexLocker lock(&errorMutex);
                    if (firstError.isEmpty())
                        firstError = page.ok() ? QStringLiteral("status %1").arg(page.status) : page.outcome.reason;
                }
            }
        }));
    }
    // Started in a loop of their own, once all are made, so that their requests overlap as much as
    // possible.
    for (auto &thread : threads)
        thread->start();
    for (auto &thread : threads)
        QVERIFY(thread->wait());
    // The threads have ended by now, so firstError can be read without the lock.
    QVERIFY2(failures.loadRelaxed() == 0, qPrintable(firstError));
    // 3 threads with 12 requests each make 36: none was lost and none was sent twice.
    QCOMPARE(site->requestedPaths().size(), kThreads * kRequests);
}

SITE_TEST_GUILESS_MAIN(ClientTest)
#include "tst_client.moc"
