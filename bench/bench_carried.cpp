// The carried public site's profile at work: one listing page of that site's
// size read, and a collection of its layout's pages from the sample site
// beside curl asking for the same pages with the profile's concurrency, and
// one after another. With the saved pages of the real site where they are
// (TEMP_NUMBERS_REAL_PAGES), a listing page of theirs is read too.
#include "extract.h"
#include "figures.h"
#include "othersite.h"
#include "sitedriver.h"
#include "siterequests.h"
#include "thread_html.h"
#include "urlqueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

namespace {

QProcess *startCurl(QProcess &curl, const QStringList &more)
{
    curl.start(QStringLiteral("curl"),
               QStringList{"-s", "--compressed", "--cacert", QStringLiteral(SAMPLE_CERT_DIR "/ca.pem"), "-H",
                           QString::fromUtf8("User-Agent: " + headers().first().second)}
                   + more);
    return &curl;
}

// Microseconds one parse of body takes, over enough rounds to time it.
double parseUs(const QByteArray &body, const SiteProfile &profile, int expected)
{
    int rounds = 0;
    QElapsedTimer timer;
    timer.start();
    while (rounds < 50 || timer.elapsed() < 300) {
        if (parseListing(body, {}, profile).entries.size() != expected)
            return -1;
        ++rounds;
    }
    return timer.nsecsElapsed() / 1e3 / rounds;
}

// Milliseconds curl takes for urls, with the options more.
double curlMs(const QStringList &urls, const QStringList &more)
{
    QStringList args = more;
    for (const QString &url : urls)
        args << url << "-o"
             << "/dev/null";
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    startCurl(curl, args);
    if (!curl.waitForFinished(120000) || curl.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    SiteDriver driver;
    QCoreApplication app(argc, argv);
    const CollectionSize size(app.arguments(), 18);
    const int latency = intArg(app.arguments(), "--latency", 50);
    SampleSite site(size.siteArgs() + QStringList{"--family", "callouts", "--latency-ms", QString::number(latency)});
    if (!site.isRunning())
        return 1;
    const LoadedProfile loaded = loadSiteProfile(otherProfile(QStringLiteral("sms24me.json"), site));
    if (!loaded.ok()) {
        std::fprintf(stderr, "the carried profile is refused: %s\n", qPrintable(loaded.refusal.reason));
        return 1;
    }
    SiteConfig config = site.config();
    config.profile = loaded.profile;

    QStringList urls;
    for (int page = 0; page < size.pages; ++page)
        urls << QString::fromUtf8(listingPageUrl(config, page));
    QProcess fetchOne;
    startCurl(fetchOne, {urls.first()});
    fetchOne.waitForFinished(60000);
    const QByteArray samplePage = fetchOne.readAllStandardOutput();
    const double sampleUs = parseUs(samplePage, *loaded.profile, size.cards);
    QByteArray realPage;
    const QString realDir = qEnvironmentVariable("TEMP_NUMBERS_REAL_PAGES");
    QFile real(realDir + QStringLiteral("/sms24.me/listing_all-numbers_2025-09-26.html"));
    if (!realDir.isEmpty() && real.open(QIODevice::ReadOnly))
        realPage = real.readAll();

    const QString parallel = QString::number(loaded.profile->maxInFlight);
    QVector<double> wallMs, curlParallelMs, curlRowMs, ratioParallel, ratioRow;
    for (int rep = 0; rep < size.reps; ++rep) {
        site.clear();
        const CollectionRun run = collectOnce(config, size.pages);
        if (run.doneMs < 0 || run.entries != size.pages * size.cards) {
            std::fprintf(stderr, "collection failed: %d entries\n", run.entries);
            return 1;
        }
        const double parallelMs = curlMs(urls, {"--parallel", "--parallel-max", parallel});
        const double rowMs = curlMs(urls, {});
        if (parallelMs < 0 || rowMs < 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        wallMs << run.doneMs;
        curlParallelMs << parallelMs;
        curlRowMs << rowMs;
        ratioParallel << run.doneMs / parallelMs;
        ratioRow << run.doneMs / rowMs;
    }
    std::printf("the carried profile on its layout: %d pages x %d cards, %d ms a response, %s in flight\n", size.pages,
                size.cards, latency, qPrintable(parallel));
    printFigure("one listing page read (sample layout)", {sampleUs}, "us");
    if (!realPage.isEmpty())
        printFigure("one listing page read (the saved real page)", {parseUs(realPage, *loaded.profile, 18)}, "us");
    printFigure("collection wall time", wallMs, "ms");
    printFigure("curl --parallel at the profile's in-flight limit", curlParallelMs, "ms");
    printFigure("curl one page after another", curlRowMs, "ms");
    printFigure("collection / curl --parallel", ratioParallel, "ratio");
    printFigure("collection / curl in a row", ratioRow, "ratio");
    return 0;
}
