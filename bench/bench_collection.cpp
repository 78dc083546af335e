// End-to-end cost of one background collection against the sample site over TLS,
// compared with the time the site itself spent answering.
#include "figures.h"
#include "numbersite.h"
#include "samplesite.h"
#include "sitedriver.h"
#include "siterequests.h"
#include "thread_html.h"
#include "urlqueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

int main(int argc, char *argv[])
{
    SiteDriver driver;
    QCoreApplication app(argc, argv);
    const CollectionSize size(app.arguments(), 25);
    const int latency = intArg(app.arguments(), "--latency", 50);

    SampleSite site(size.siteArgs() + QStringList{"--latency-ms", QString::number(latency)});
    if (!site.isRunning())
        return 1;
    SiteConfig config = site.config();

    QVector<double> ratio, wallMs, connections, wireBytes;
    for (int rep = 0; rep < size.reps; ++rep) {
        site.clear();
        const CollectionRun run = collectOnce(config, size.pages);
        if (run.doneMs < 0 || run.entries != size.pages * size.cards) {
            std::fprintf(stderr, "collection failed: %d entries\n", run.entries);
            return 1;
        }
        const QList<QByteArray> stats = site.control("stats").split('\n');
        const double busyMs = stats.value(2).split(' ').value(1).toDouble() / 1000.0;
        wallMs << run.doneMs;
        ratio << run.doneMs / busyMs;
        connections << run.connections;
        wireBytes << stats.value(1).split(' ').value(1).toDouble();
    }
    std::printf("collection: %d pages x %d cards, %s, %d ms added latency per response\n", size.pages, size.cards,
                size.protocol(), latency);
    printFigure("collection wall time", wallMs, "ms");
    printFigure("wall time / site's summed response time", ratio, "ratio");
    printFigure("connections opened per collection", connections, "connections");
    printFigure("response bytes on the wire per collection", wireBytes, "bytes");
    return 0;
}
