// The number picker's scan: every number of a collection read through the
// site's gate, against the floor its politeness sets (numbers / 6 a second),
// with the most requests ever under way at once.
#include "figures.h"
#include "numberscan.h"
#include "numbersite.h"
#include "pageclient.h"
#include "samplesite.h"
#include "sitedriver.h"
#include "sitejob.h"
#include "siterequests.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    SiteDriver driver;
    QCoreApplication app(argc, argv);
    const CollectionSize size(app.arguments(), 24);
    const int latency = intArg(app.arguments(), "--latency", 50);
    SampleSite site(size.siteArgs() + QStringList{"--latency-ms", QString::number(latency)});
    if (!site.isRunning())
        return 1;

    QStringList numbers;
    PageClient client(site.config());
    for (int page = 0; page < size.pages; ++page)
        for (const NumberEntry &e : get_listing(client, listingPageUrl(site.baseUrl(), page)).entries)
            numbers << e.手机号;
    if (numbers.size() != size.pages * size.cards) {
        std::fprintf(stderr, "listing gave %d numbers\n", int(numbers.size()));
        return 1;
    }
    const double floorMs = 1000.0 * numbers.size() / ReadGate::kMaxPerSecond;

    QVector<double> wallMs, ratio, most;
    for (int rep = 0; rep < size.reps; ++rep) {
        NumberSite numberSite(site.config());
        SiteJobs jobs;
        NumberScan scan(numberSite, jobs);
        int read = 0;
        QObject::connect(&scan, &NumberScan::numberRead, [&] { ++read; });
        // The gate's count, looked at often.
        int under = 0;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] { under = std::max(under, numberSite.readGate().inFlight()); });
        look.start(5);
        QEventLoop loop;
        QObject::connect(&scan, &NumberScan::finished, &loop, &QEventLoop::quit);
        QObject::connect(&scan, &NumberScan::stopped, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        scan.start(numbers);
        loop.exec();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (read != numbers.size()) {
            std::fprintf(stderr, "scan read %d of %d\n", read, int(numbers.size()));
            return 1;
        }
        wallMs << ms;
        ratio << ms / floorMs;
        most << under;
    }
    std::printf("scan: %d numbers, %s, %d ms added latency per response; floor %d numbers / %d a second = %.0f ms\n",
                int(numbers.size()), size.protocol(), latency, int(numbers.size()), ReadGate::kMaxPerSecond, floorMs);
    printFigure("scan wall time", wallMs, "ms");
    printFigure("scan wall time / politeness floor", ratio, "ratio");
    printFigure("reads under way at once, at most", most, "reads");
    return 0;
}
