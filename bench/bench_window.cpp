// The window while rows pour in, on whatever platform QT_QPA_PLATFORM names
// (offscreen hides painting; xcb under Xvfb shows it): the longest stall of
// the GUI event loop during a collection and at its first and last page, with
// the pointer resting over the table, the time from the click to the
// completion box beside curl fetching the same pages (in a row, and four at a
// time over HTTP/2 with --http2), the stalls of clearing, deleting a row and
// scrolling a screen with every row shown, resident memory, and rows added
// directly. --paint-cost N makes each paint of the table N ms dearer;
// --trace prints the first collection frame by frame.
#include "figures.h"
#include "guibench.h"
#include "modalcatcher.h"
#include "numbersite.h"
#include "numberwindow.h"
#include "rowpacer.h"
#include "samplesite.h"
#include "siterequests.h"
#include "stallwatch.h"
#include "urlqueue.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

namespace {

// Calls back when a widget, such as the completion box, is made a child of the watched one.
class ChildWatch : public QObject
{
public:
    ChildWatch(QObject *watched, std::function<void()> onChild)
        : m_onChild(std::move(onChild))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            m_onChild();
        return false;
    }

private:
    std::function<void()> m_onChild;
};

// The longest stall an action causes, its layout and painting included.
double stallOf(StallWatch &watch, const std::function<void()> &action)
{
    runFor(100);
    watch.start();
    QTimer::singleShot(0, action);
    runFor(400);
    return watch.stopMs();
}

// curl fetching the same pages over one connection, one after another or,
// with options such as --parallel, as they ask.
double curlMs(const SampleSite &site, int pages, const QStringList &options = {})
{
    QStringList addresses;
    for (int page = 0; page < pages; ++page)
        addresses << QString::fromUtf8(listingPageUrl(site.baseUrl(), page));
    QProcess curl;
    curl.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    startCurl(curl, options + addresses);
    if (!curl.waitForFinished(60000) || curl.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// One turn of the row pacer: when it began after the click, what it took.
struct Turn
{
    RowPacer::Turn kind;
    qint64 begin;
    qint64 ns;
    int rows;
};

// A line per frame (a slice of rows, its layout and its paint, if any), the
// rest of the loop until the next frame, and what a row and a paint cost.
void printTrace(const QVector<Turn> &turns, qint64 endNs)
{
    std::printf("frame trace of the first collection (ms after the click):\n");
    std::printf("%6s %9s %5s %8s %8s %8s %8s\n", "frame", "begins", "rows", "rows ms", "layout", "paint", "loop");
    qint64 rowNs = 0, rows = 0;
    QVector<double> paints, layouts;
    int frame = 0;
    for (int i = 0; i < turns.size(); ++i) {
        if (turns[i].kind != RowPacer::Turn::Rows)
            continue;
        const Turn &slice = turns[i];
        double layout = 0, paint = 0;
        qint64 end = slice.begin + slice.ns;
        int next = i + 1;
        for (; next < turns.size() && turns[next].kind != RowPacer::Turn::Rows; ++next) {
            (turns[next].kind == RowPacer::Turn::Layout ? layout : paint) += turns[next].ns / 1e6;
            end = turns[next].begin + turns[next].ns;
        }
        const qint64 nextBegin = next < turns.size() ? turns[next].begin : endNs;
        if (slice.rows > 0) {
            rowNs += slice.ns;
            rows += slice.rows;
            layouts << layout;
            if (paint > 0)
                paints << paint;
        }
        std::printf("%6d %9.2f %5d %8.2f %8.2f %8.2f %8.2f\n", ++frame, slice.begin / 1e6, slice.rows, slice.ns / 1e6,
                    layout, paint, (nextBegin - end) / 1e6);
    }
    if (rows > 0)
        std::printf("a row costs %.1f us to add; %d frames laid out, %d painted\n", rowNs / 1e3 / rows,
                    int(layouts.size()), int(paints.size()));
    printFigure("layout of a frame's rows", layouts, "ms");
    printFigure("paint of a frame (flush included)", paints, "ms");
}

} // namespace

int main(int argc, char *argv[])
{
    GuiBench bench(argc, argv, 50, 50);
    const CollectionSize &size = bench.size;
    const int latency = bench.latency;
    const int rows = intArg(bench.start.app().arguments(), "--rows", 1000);
    const bool pointerAway = bench.start.app().arguments().contains(QStringLiteral("--pointer-away"));
    // Added to every paint of the table, as on a slower machine.
    const int paintCost = intArg(bench.start.app().arguments(), "--paint-cost", 0);
    const bool trace = bench.start.app().arguments().contains(QStringLiteral("--trace"));
    SampleSite &site = bench.site;
    if (!site.isRunning())
        return 1;

    QVector<double> worst, boxStall, firstPage, lastPage, growth, collectMs, curlTimes, ratio, parallelTimes,
        parallelRatio, clearMs, deleteMs, scrollMs, emptyRss, fullRss, addMs;
    StallWatch watch;
    for (int rep = 0; rep < size.reps; ++rep) {
        WindowFixture w(site.config());
        NumberWindow &window = w.window;
        window.show();
        runFor(200);
        // Later repetitions reuse memory the first one freed.
        if (rep == 0)
            emptyRss << procStatusKiB("VmRSS:") / 1024.0;
        auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        auto *fetch = window.findChild<QPushButton *>(QStringLiteral("butadd"));
        PaintCost slowPaint(table->viewport(), paintCost);
        // --trace: the first collection's turns, frame by frame.
        QVector<Turn> turns;
        QElapsedTimer turnClock;
        if (trace && rep == 0) {
            w.core.fetcher().rows().setTurnObserver([&](RowPacer::Turn kind, qint64 ns, int rows) {
                turns.append({kind, turnClock.nsecsElapsed() - ns, ns, rows});
            });
        }

        // Where a user's pointer is while rows come in: over the table, where
        // moving buttons pass under it (--pointer-away: the screen's corner).
        QCursor::setPos(pointerAway ? QPoint(0, 0)
                                    : table->viewport()->mapToGlobal(table->viewport()->rect().center()));
        runFor(100);

        // Every stall and every row with their times; each stall is put down
        // afterwards to the pages whose rows were added during it and to the
        // completion box if that began during it.
        QElapsedTimer clock;
        clock.start();
        QVector<std::pair<qint64, qint64>> gaps; // end, length
        QVector<std::pair<qint64, int>> rowsAt;  // time, page (1-based)
        qint64 boxBegunAt = -1;
        QElapsedTimer sinceClick;
        double boxAt = -1;
        ModalCatcher closer([&](QWidget *) { boxAt = sinceClick.nsecsElapsed() / 1e6; }, 1);
        sinceClick.start();
        turnClock.start();
        fetch->click();
        watch.start([&](qint64 gap) { gaps.append({clock.nsecsElapsed(), gap}); });
        ChildWatch boxBegun(&window, [&] {
            if (boxBegunAt < 0)
                boxBegunAt = clock.nsecsElapsed();
        });
        // Each page's rows as the window adds them: rows are numbered in page order.
        const QMetaObject::Connection rowsIn = QObject::connect(
            table->model(), &QAbstractItemModel::rowsInserted, &window, [&](const QModelIndex &, int first, int) {
                rowsAt.append({clock.nsecsElapsed(), first / size.cards + 1});
            });
        while (boxAt < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        watch.stopMs();
        QObject::disconnect(rowsIn);
        w.core.fetcher().rows().setTurnObserver({});
        if (!turns.isEmpty())
            printTrace(turns, turnClock.nsecsElapsed());
        QVector<qint64> pageWorst(size.pages + 2, 0); // 0: before any row, pages + 1: the box
        for (const auto &gap : gaps) {
            const qint64 end = gap.first, begin = gap.first - gap.second;
            QVector<int> owners;
            if (boxBegunAt >= begin && boxBegunAt <= end)
                owners << size.pages + 1;
            // The pages whose rows were added during the stall, else the one under way.
            auto row = std::lower_bound(rowsAt.begin(), rowsAt.end(), std::make_pair(begin, 0));
            for (; row != rowsAt.end() && row->first <= end; ++row) {
                if (owners.isEmpty() || owners.last() != row->second)
                    owners << row->second;
            }
            if (owners.isEmpty()) {
                auto last = std::upper_bound(rowsAt.begin(), rowsAt.end(), std::make_pair(end, INT_MAX));
                owners << (boxBegunAt >= 0 && boxBegunAt < begin ? size.pages + 1
                               : last != rowsAt.begin()          ? std::prev(last)->second
                                                                 : 0);
            }
            for (int slot : owners)
                pageWorst[slot] = std::max(pageWorst[slot], gap.second);
        }
        worst << *std::max_element(pageWorst.begin(), pageWorst.begin() + size.pages + 1) / 1e6;
        boxStall << pageWorst[size.pages + 1] / 1e6;
        if (table->rowCount() != size.pages * size.cards) {
            std::fprintf(stderr, "collection gave %d rows\n", table->rowCount());
            return 1;
        }
        collectMs << boxAt;
        firstPage << pageWorst[1] / 1e6;
        lastPage << pageWorst[size.pages] / 1e6;
        growth << double(pageWorst[size.pages]) / double(std::max<qint64>(pageWorst[1], 1));
        const double curl = curlMs(site, size.pages);
        const double parallel
            = size.http2 ? curlMs(site, size.pages, {"--http2", "--parallel", "--parallel-max", "4"}) : 0;
        if (curl < 0 || parallel < 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curlTimes << curl;
        ratio << boxAt / curl;
        if (size.http2) {
            parallelTimes << parallel;
            parallelRatio << boxAt / parallel;
        }

        runFor(200);
        if (rep == 0)
            fullRss << procStatusKiB("VmRSS:") / 1024.0;
        scrollMs << stallOf(watch,
                            [&] { table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); });
        deleteMs << stallOf(watch, [&] { w.core.numbers().removeAt(table->rowAt(table->viewport()->height() / 2)); });
        clearMs << stallOf(watch, [&] { w.core.numbers().clear(); });

        // Rows added in one go, including the layout and paint they cause.
        WindowFixture freshOne(site.config());
        NumberWindow &fresh = freshOne.window;
        fresh.show();
        runFor(100);
        QElapsedTimer add;
        add.start();
        for (int i = 0; i < rows; ++i)
            fresh.addItem(NumberEntry{QStringLiteral("+8613800%1").arg(i), QString(), QStringLiteral("在线"),
                                      QStringLiteral("中国")});
        QCoreApplication::processEvents();
        addMs << add.nsecsElapsed() / 1e6;
    }
    std::printf("window (%s): %d pages x %d entries, %s, %d ms added latency per response, pointer %s, "
                "%d ms added to each paint of the table\n",
                qPrintable(QGuiApplication::platformName()), size.pages, size.cards, size.protocol(), latency,
                pointerAway ? "in the screen's corner" : "over the table", paintCost);
    printFigure("longest event-loop stall while pages stream in", worst, "ms");
    printFigure("longest stall at the first page", firstPage, "ms");
    printFigure("longest stall at the last page", lastPage, "ms");
    printFigure("last page's stall / first page's", growth, "ratio");
    printFigure("stall while the completion box opens", boxStall, "ms");
    printFigure("click to completion box", collectMs, "ms");
    printFigure("curl, same pages in a row, one connection", curlTimes, "ms");
    printFigure("click to box / curl in a row", ratio, "ratio");
    printFigure("curl --http2 --parallel --parallel-max 4", parallelTimes, "ms");
    printFigure("click to box / curl --parallel", parallelRatio, "ratio");
    printFigure(qPrintable(QStringLiteral("scrolling one screen, %1 rows").arg(size.pages * size.cards)), scrollMs,
                "ms");
    printFigure("deleting one row", deleteMs, "ms");
    printFigure("clearing the table", clearMs, "ms");
    printFigure("resident memory, window empty (first run)", emptyRss, "MiB");
    printFigure(qPrintable(QStringLiteral("resident memory, %1 rows (first run)").arg(size.pages * size.cards)),
                fullRss, "MiB");
    printFigure(qPrintable(QStringLiteral("adding %1 rows through addItem").arg(rows)), addMs, "ms");
    return 0;
}
