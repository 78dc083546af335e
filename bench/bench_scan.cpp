// The number picker's scan: every number of a collection read through the
// site's gate, against the floor its politeness sets (numbers / 6 a second),
// with the most requests ever under way at once.
// --window: the picker itself, on whatever platform QT_QPA_PLATFORM names
// (xcb under Xvfb shows painting), checking the main table's numbers while
// the user has scrolled to the middle and selected a row: the stall of its
// opening, the longest stall and the stalls over 16 ms while results come,
// whether the view or the selection moved by itself, and resident memory.
// --wanted NAME types a service in the picker as it opens, as the last run's
// comes back; --paint-cost N makes each paint of the picker's table N ms dearer; --trace
// prints each stall over 16 ms of the scan as it happens (--trace-over N: over N ms).
// --two-sites: the same numbers listed by the sample site's table family
// too, read side by side from both, against the floor of the two read at once.
#include "figures.h"
#include "guibench.h"
#include "numberkey.h"
#include "numberpicker.h"
#include "numberscan.h"
#include "numbersite.h"
#include "numberwindow.h"
#include "othersite.h"
#include "pageclient.h"
#include "programcore.h"
#include "samplesite.h"
#include "sitedriver.h"
#include "sitejob.h"
#include "siterequests.h"
#include "stallwatch.h"
#include "urlqueue.h"
#include "userdrag.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

int windowMode(int argc, char *argv[])
{
    GuiBench bench(argc, argv, 24, 50);
    const int paintCost = intArg(bench.start.app().arguments(), "--paint-cost", 0);
    // --trace: each stall over 16 ms as it happens, with the status line then.
    const bool trace = bench.start.app().arguments().contains(QStringLiteral("--trace"));
    const QStringList args = bench.start.app().arguments();
    // --trace-over N: with --trace, every turn over N ms too.
    const qint64 traceOverNs = qint64(intArg(args, "--trace-over", 16)) * 1000000;
    const int wantedAt = int(args.indexOf(QStringLiteral("--wanted")));
    const QString wanted = wantedAt > 0 ? args.value(wantedAt + 1) : QString();
    SampleSite &site = bench.site;
    QList<NumberEntry> entries = runningSiteNumbers(bench);
    if (entries.isEmpty())
        return 1;
    const bool twoSites = args.contains(QStringLiteral("--two-sites"));
    std::unique_ptr<SampleSite> table;
    if (twoSites) {
        table = std::make_unique<SampleSite>(QStringList{"--pages", QString::number(bench.size.pages), "--cards",
                                                         QString::number(bench.size.cards), "--latency-ms",
                                                         QString::number(bench.latency), "--family", "table"});
        if (!table->isRunning())
            return 1;
        for (NumberEntry e : QList<NumberEntry>(entries)) {
            e.手机号 = numberKey(QStringLiteral("table"), e.手机号);
            entries << e;
        }
    }
    const int count = int(entries.size());
    const QString done = QStringLiteral("已检查 %1/%1").arg(count);

    QVector<double> opening, worst, dragWorst, over16, moved, kept, wallS, rssGrowth, failed;
    StallWatch watch;
    for (int rep = 0; rep < bench.size.reps; ++rep) {
        WindowFixture w(site.config());
        if (table) {
            // As a user adds it: a file in the sites folder, enabled.
            QDir().mkpath(w.folder.filePath(QStringLiteral("sites")));
            QFile file(w.folder.filePath(QStringLiteral("sites/table.json")));
            if (!file.open(QIODevice::WriteOnly) || file.write(otherProfile("table-site.json", *table)) <= 0)
                return 1;
        }
        NumberWindow &window = w.window;
        window.show();
        if (table) {
            QElapsedTimer waited;
            waited.start();
            while (filesOf(w.core.profiles()) == 0 && waited.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            w.core.profiles().setEnabled(QStringLiteral("table"), true);
            if (!w.core.fetcher().sites().find(QStringLiteral("table"))) {
                std::fprintf(stderr, "the table site is not read\n");
                return 1;
            }
        }
        for (const NumberEntry &e : entries)
            window.addItem(e);
        runFor(500);
        const double rssBefore = procStatusKiB("VmRSS:") / 1024.0;

        // Opening, its first paint included.
        watch.start();
        QElapsedTimer wall;
        wall.start();
        QTimer::singleShot(0, &w.app, &Application::showPicker);
        runFor(400);
        opening << watch.stopMs();
        QWidget *picker = w.app.picker();
        auto *view = picker->findChild<QAbstractItemView *>(QStringLiteral("pickerTable"));
        auto *status = picker->findChild<QLabel *>(QStringLiteral("pickerStatus"));
        if (!wanted.isEmpty())
            picker->findChild<QLineEdit *>(QStringLiteral("pickerWanted"))->setText(wanted);
        PaintCost slowPaint(view->viewport(), paintCost);

        // The user scrolls to the middle and picks a row there.
        QScrollBar *bar = view->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        const QModelIndex middle = view->indexAt(QPoint(4, view->viewport()->height() / 2));
        view->selectionModel()->select(middle, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const QString chosen = middle.sibling(middle.row(), 0).data().toString();
        const int scrolled = bar->value();

        int overs = 0;
        bool dragging = false;
        qint64 dragStall = 0;
        watch.start([&](qint64 gap) {
            if (dragging)
                dragStall = std::max(dragStall, gap);
            if (trace && gap > traceOverNs && gap <= 16000000)
                std::printf("turn of %.1f ms at %.3f s: %s\n", gap / 1e6, wall.nsecsElapsed() / 1e9,
                            qPrintable(status->text()));
            if (gap <= 16000000)
                return;
            ++overs;
            if (trace)
                std::printf("stall %.1f ms at %.3f s: %s\n", gap / 1e6, wall.nsecsElapsed() / 1e9,
                            qPrintable(status->text()));
        });
        QElapsedTimer limit;
        limit.start();
        // A quarter in, the user drags the bar to the end and back, and
        // picks a row there: the view and the selection are the user's.
        // "已检查 120/480 · …": the numbers checked so far.
        const auto checked
            = [&] { return status->text().section(QLatin1Char('/'), 0, 0).section(QLatin1Char(' '), 1).toInt(); };
        QString chosenNow = chosen;
        int scrolledNow = scrolled;
        while (!status->text().startsWith(done) && limit.elapsed() < 600000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (dragWorst.size() == rep && checked() >= count / 4) {
                dragging = true;
                dragLikeAUser(view);
                dragging = false;
                dragWorst << dragStall / 1e6;
                const QModelIndexList picked = view->selectionModel()->selectedRows();
                chosenNow = picked.size() == 1 ? picked.first().data().toString() : QString();
                scrolledNow = bar->value();
            }
        }
        worst << watch.stopMs();
        wallS << wall.nsecsElapsed() / 1e9;
        if (!status->text().startsWith(done)) {
            std::fprintf(stderr, "the scan did not end: %s\n", qPrintable(status->text()));
            return 1;
        }
        over16 << overs;
        int failedRows = 0;
        for (int row = 0; row < w.core.picker().rowCount(); ++row)
            failedRows += w.core.picker().row(row).state == PickerRow::State::Failed ? 1 : 0;
        failed << failedRows;
        moved << std::abs(bar->value() - scrolledNow);
        const QModelIndexList selected = view->selectionModel()->selectedRows();
        kept << (selected.size() == 1 && selected.first().data().toString() == chosenNow ? 1 : 0);
        rssGrowth << procStatusKiB("VmRSS:") / 1024.0 - rssBefore;
        window.close();
        runFor(200);
    }
    std::printf("picker window: %d numbers%s, %s, %d ms added latency per response, paint +%d ms (%s), service %s\n",
                count, twoSites ? " of two sites" : "", bench.size.protocol(), bench.latency, paintCost,
                qPrintable(QGuiApplication::platformName()), wanted.isEmpty() ? "none" : qPrintable(wanted));
    printFigure("opening the picker, longest stall", opening, "ms");
    printFigure("scan, longest stall", worst, "ms");
    printFigure("scan, longest stall while the user drags and picks", dragWorst, "ms");
    printFigure("scan, stalls over 16 ms", over16, "stalls");
    printFigure("scan wall time, opening to last result", wallS, "s");
    // Each site read at its own gate: the floor is the slower site's.
    const double floorS = double(twoSites ? count / 2 : count) / ReadGate::kMaxPerSecond;
    QVector<double> overFloor;
    for (double s : wallS)
        overFloor << s / floorS;
    printFigure("scan wall time / politeness floor", overFloor, "ratio");
    printFigure("numbers whose page failed", failed, "numbers");
    printFigure("view scrolled by itself", moved, "px");
    printFigure("selection kept on its number", kept, "yes=1");
    printFigure("resident memory growth over the scan", rssGrowth, "MB");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--window") == 0)
            return windowMode(argc, argv);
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
    const bool twoSites = app.arguments().contains(QStringLiteral("--two-sites"));
    std::unique_ptr<SampleSite> table;
    if (twoSites) {
        table = std::make_unique<SampleSite>(
            size.siteArgs() + QStringList{"--latency-ms", QString::number(latency), "--family", "table"});
        if (!table->isRunning())
            return 1;
    }
    // Each site read at its own gate: the floor is one site's.
    const double floorMs = 1000.0 * numbers.size() / ReadGate::kMaxPerSecond;
    if (twoSites)
        for (const QString &number : QStringList(numbers))
            numbers << numberKey(QStringLiteral("table"), number);

    QVector<double> wallMs, ratio, most;
    for (int rep = 0; rep < size.reps; ++rep) {
        SiteSet sites(site.config());
        if (table)
            sites.setOthers({otherSite(QStringLiteral("table"), QStringLiteral("table-site.json"), *table)});
        NumberSite &numberSite = sites.builtIn();
        SiteJobs jobs;
        NumberScan scan(sites, jobs);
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
    const int perSite = twoSites ? int(numbers.size()) / 2 : int(numbers.size());
    std::printf("scan: %d numbers%s, %s, %d ms added latency per response; floor %d numbers / %d a second = %.0f ms\n",
                int(numbers.size()), twoSites ? " of two sites, side by side" : "", size.protocol(), latency, perSite,
                ReadGate::kMaxPerSecond, floorMs);
    printFigure("scan wall time", wallMs, "ms");
    printFigure("scan wall time / politeness floor", ratio, "ratio");
    printFigure("reads under way at once, at most", most, "reads");
    return 0;
}
