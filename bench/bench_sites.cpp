// Several sites collected side by side into one table: the time to the last
// row of two sites together against the slower one alone, and the memory of
// a collection of every site against one.
#include "figures.h"
#include "numberfetcher.h"
#include "numberlist.h"
#include "othersite.h"
#include "procstatus.h"
#include "samplesite.h"
#include "sitedriver.h"
#include "urlqueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <memory>

namespace {

// One collection over the sites given: milliseconds to its ending, after
// its last row; the rows in rows.
double collect(NumberFetcher &fetcher, NumberList &rows, int pages, int expected)
{
    // The list is shared by successive collections, so it is emptied here for the size check below
    // to count this run's rows alone.
    rows.clear();
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    SiteOutcome ended;
    // Connected before the collection starts, so that its ending finds a listener. The lambda
    // writes to locals of this call, hence the disconnect before they go out of scope.
    const auto c = QObject::connect(&fetcher, &NumberFetcher::collectionEnded, &loop, [&](const SiteOutcome &o) {
        ended = o;
        loop.quit();
    });
    fetcher.collect(pages);
    loop.exec();
    QObject::disconnect(c);
    const double ms = timer.nsecsElapsed() / 1e6;
    // A collection that ended well but short of rows would pass for a fast one, so the count must
    // match exactly; qFatal ends the whole program.
    if (!ended.ok() || rows.size() != expected)
        qFatal("collection failed (%d rows of %d): %s", rows.size(), expected, qPrintable(ended.reason));
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    SiteDriver driver;
    QCoreApplication app(argc, argv);
    const CollectionSize size(app.arguments(), 24);
    const int latency = intArg(app.arguments(), "--latency", 50);
    // --memory N: one process, N sites (1 to 3), its resident memory after a collection.
    const int memorySites = intArg(app.arguments(), "--memory", 0);
    // The three sites share these arguments, so they differ only in their family and their times
    // can be compared.
    const QStringList args = size.siteArgs() + QStringList{"--latency-ms", QString::number(latency)};
    SampleSite cards(args);
    SampleSite table(args + QStringList{"--family", "table"});
    SampleSite api(args + QStringList{"--family", "api"});
    if (!cards.isRunning() || !table.isRunning() || !api.isRunning())
        return 1;
    const SiteSet::Other tableSite = otherSite(QStringLiteral("table"), QStringLiteral("table-site.json"), table);
    const SiteSet::Other apiSite = otherSite(QStringLiteral("api"), QStringLiteral("api-site.json"), api);
    const int perSite = size.pages * size.cards;

    UrlQueue queue;
    NumberList rows;
    // The callback holds rows by reference; rows is declared first and so outlives the fetcher.
    NumberFetcher fetcher(queue, cards.config(), [&rows](const NumberEntry &e) { rows.append(e); });

    if (memorySites > 0) {
        const double before = rssMiB();
        QList<SiteSet::Other> others;
        if (memorySites > 1)
            others << tableSite;
        if (memorySites > 2)
            others << apiSite;
        // True keeps the fetcher's own cards site beside the others: with N = 1 the list is empty
        // and that site alone gives perSite rows, with N = 3 all three give 3 * perSite. The timed
        // runs below pass false and expect rows from the listed sites only.
        fetcher.setSites(others, true);
        for (int rep = 0; rep < size.reps; ++rep)
            collect(fetcher, rows, size.pages, perSite * memorySites);
        std::printf("memory: %d site(s), %d pages x %d cards each, %d collections\n", memorySites, size.pages,
                    size.cards, size.reps);
        printFigure("resident memory before", {before}, "MiB");
        // Read while rows still holds the last collection, since collect() clears at its start and
        // not at its end.
        printFigure("resident memory after the collections", {rssMiB()}, "MiB");
        return 0;
    }

    QVector<double> tableAlone, apiAlone, both, ratio;
    // Each repetition runs all three cases in turn, so the ratio compares neighbouring runs.
    for (int rep = 0; rep < size.reps; ++rep) {
        fetcher.setSites({tableSite}, false);
        tableAlone << collect(fetcher, rows, size.pages, perSite);
        fetcher.setSites({apiSite}, false);
        apiAlone << collect(fetcher, rows, size.pages, perSite);
        fetcher.setSites({tableSite, apiSite}, false);
        both << collect(fetcher, rows, size.pages, 2 * perSite);
        // With 400 ms and 500 ms alone and 550 ms together this gives 1.1; one site after the
        // other would come to 1.8.
        ratio << both.last() / std::max(tableAlone.last(), apiAlone.last());
    }
    std::printf("two sites side by side: %d pages x %d cards each, %s, %d ms added latency per response\n", size.pages,
                size.cards, size.protocol(), latency);
    printFigure("the table site alone: to the last row", tableAlone, "ms");
    printFigure("the JSON site alone: to the last row", apiAlone, "ms");
    printFigure("both together: to the last row", both, "ms");
    printFigure("both together / the slower alone", ratio, "ratio");
    return 0;
}
