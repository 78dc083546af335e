// A month in the tray, its timings scaled down: every number of the site
// saved, the watch at its own pace divided by --scale, on a clock of the
// same scale, while the stand-in site fails one read in ten, goes away for
// an hour twice, refuses everything with 503 for a maintenance hour, and the
// computer sleeps three nights. Prints, in simulated time: rounds, reads,
// alerts, the memory after each week, the longest stall of the event loop
// (in real time), the most requests in any simulated minute, and the time
// from each return of the site and each wake to the first good read and to
// the alert for a code that came meanwhile.
//   --scale N   simulated milliseconds per real one (2000); a request's own
//               time is not scaled, so more makes the site seem slower
//   --days N    how long (30)
//   --returns   three hours only: an outage, a maintenance hour and a sleep,
//               for the times to the first read at a scale that keeps them
//               far above a request's own (say --scale 100)
//   --pages, --cards  the numbers saved (the site's listing; run it with --pages 1)
#include "figures.h"
#include "guibench.h"
#include "numberwindow.h"
#include "procstatus.h"
#include "programcore.h"
#include "readgate.h"
#include "stallwatch.h"

#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

namespace {

constexpr qint64 kHour = 3600 * 1000;
constexpr qint64 kDay = 24 * kHour;

enum class Kind { Outage, Maintenance, Sleep };
struct Event
{
    Kind kind;
    qint64 at; // simulated ms from the start
    qint64 lasts;
    const char *name;
};

int scaled(qint64 ms, double scale)
{
    return int(std::max<qint64>(1, qint64(ms / scale)));
}

} // namespace

int main(int argc, char *argv[])
{
    GuiBench bench(argc, argv, 5, 0);
    const QStringList args = bench.start.app().arguments();
    const double scale = intArg(args, "--scale", 2000);
    const int days = intArg(args, "--days", 30);
    SampleSite &site = bench.site;
    const QList<NumberEntry> entries = runningSiteNumbers(bench);
    if (entries.isEmpty())
        return 1;
    for (const NumberEntry &e : entries)
        bench.saved.save(e.手机号, e.状态, e.国家);
    if (!waitUntil([&] { return bench.saved.pending() == 0; }, 60000))
        return 1;
    QList<QByteArray> pages;
    for (const NumberEntry &e : entries)
        pages << messagePageUrl("", e.手机号);

    // Events at fixed days, scaled with the month.
    const auto day = [&](double d) { return qint64(d * days / 30.0 * kDay); };
    const bool returns = args.contains(QStringLiteral("--returns"));
    const qint64 length = returns ? 3 * kHour : qint64(days) * kDay;
    const QList<Event> events = returns ? QList<Event>{{Kind::Outage, 10 * 60000, kHour, "outage"},
                                                       {Kind::Maintenance, 80 * 60000, kHour, "maintenance"},
                                                       {Kind::Sleep, 150 * 60000, 8 * kHour, "sleep"}}
                                        : QList<Event>{{Kind::Outage, day(5) + 3 * kHour, kHour, "outage 1"},
                                                       {Kind::Sleep, day(8) + 23 * kHour, 8 * kHour, "sleep 1"},
                                                       {Kind::Outage, day(12) + 14 * kHour, kHour, "outage 2"},
                                                       {Kind::Sleep, day(15) + 23 * kHour, 8 * kHour, "sleep 2"},
                                                       {Kind::Maintenance, day(18) + 2 * kHour, kHour, "maintenance"},
                                                       {Kind::Sleep, day(25) + 23 * kHour, 8 * kHour, "sleep 3"}};

    WindowFixture w(site.config(), &bench.saved, WindowFixture::Watch::On);
    SavedWatch &watch = w.core.watch();
    // The bench keeps simulated time; the watch's clocks run at its timers'
    // pace, the wall one jumping by a night while "asleep" and the steady one
    // standing still then.
    QElapsedTimer real;
    real.start();
    qint64 frozenRealMs = 0;
    qint64 wallLeadMs = 0;
    const QDateTime t0 = QDateTime::currentDateTime();
    const auto simNow = [&] { return qint64(real.elapsed() * scale); };
    w.core.time().setForTests([&] { return t0.addMSecs(real.elapsed() + wallLeadMs); },
                              [&] { return real.elapsed() - frozenRealMs; });
    // The gate's six a second is the site's second: a faster clock has more of them.
    w.core.site().readGate().setMaxPerSecond(int(ReadGate::kMaxPerSecond * scale));
    ScanPatience patience = SavedWatch::patience();
    for (int *ms : {&patience.minPauseMs, &patience.maxAskedPauseMs, &patience.firstPauseMs, &patience.maxPauseMs,
                    &patience.firstRetryMs, &patience.maxRetryMs, &patience.longOutageMs, &patience.longRetryMs})
        *ms = scaled(*ms, scale);
    watch.setTimings(scaled(SavedWatch::kFirstRoundMs, scale), scaled(SavedWatch::kRoundMs, scale),
                     scaled(SavedWatch::kGapMs, scale));
    watch.setPatience(patience, scaled(SavedWatch::kWakeGraceMs, scale), scaled(SavedWatch::kHeldTellMs, scale));
    int alerts = 0;
    int heldTold = 0;
    QObject::connect(&watch, &SavedWatch::news, [&] { ++alerts; });
    QObject::connect(&watch, &SavedWatch::heldUp, [&] { ++heldTold; });
    // Since the last return or wake: the first good read, and the alert for the code sent meanwhile.
    qint64 since = -1;
    QString waitingFor;
    qint64 firstRead = -1;
    qint64 alerted = -1;
    QObject::connect(&watch, &SavedWatch::pageRead, [&](const QString &) {
        if (since >= 0 && firstRead < 0)
            firstRead = simNow() - since;
    });
    QObject::connect(&watch, &SavedWatch::news, [&](const QList<WatchNews> &round) {
        if (since >= 0 && alerted < 0 && !waitingFor.isEmpty() && round.last().number == waitingFor)
            alerted = simNow() - since;
    });
    w.window.show();

    // One read in ten fails: the faults are dealt again every simulated round.
    bool siteAway = false;
    QTimer flaky;
    flaky.setInterval(scaled(SavedWatch::kRoundMs, scale));
    QObject::connect(&flaky, &QTimer::timeout, [&] {
        if (siteAway)
            return;
        for (const QByteArray &page : pages)
            site.setFault(page, QRandomGenerator::global()->bounded(10) == 0 ? Fault::Reset : Fault::None);
    });
    flaky.start();

    StallWatch stalls;
    double worstStall = 0;
    stalls.start();
    QVector<double> weekMiB;
    int week = 1;
    int code = 100000;
    const auto runUntil = [&](qint64 simMs) {
        while (simNow() < simMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (simNow() >= week * 7 * kDay) {
                weekMiB << rssMiB();
                ++week;
            }
        }
    };
    const auto report = [&](const char *name) {
        // Until both came, or a simulated hour.
        runUntil(simNow() + 10);
        const qint64 limit = simNow() + kHour;
        while ((firstRead < 0 || alerted < 0) && simNow() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        std::printf("%-12s first good read after %6.1f s, alert for the code sent meanwhile after %6.1f s\n", name,
                    firstRead / 1000.0, alerted / 1000.0);
        since = -1;
    };
    site.clear();
    for (const Event &e : events) {
        if (e.at >= length)
            continue;
        runUntil(e.at);
        firstRead = alerted = -1;
        waitingFor = entries[code % entries.size()].手机号;
        if (e.kind == Kind::Sleep) {
            worstStall = std::max(worstStall, stalls.stopMs());
            // Frozen, as a sleeping computer's programs are, while a code comes.
            site.addMessage(waitingFor, QStringLiteral("【Telegram】Telegram code %1").arg(code++));
            const qint64 frozenFrom = real.elapsed();
            QThread::msleep(scaled(e.lasts, scale));
            frozenRealMs += real.elapsed() - frozenFrom;
            wallLeadMs += e.lasts;
            // The clock check, as its timer or the system's word brings it.
            w.core.wakes().check();
            since = simNow();
            stalls.start();
            report(e.name);
            continue;
        }
        siteAway = true;
        for (const QByteArray &page : pages)
            site.setFault(page, e.kind == Kind::Outage ? Fault::Reset : Fault::Status,
                          e.kind == Kind::Outage ? QByteArray() : QByteArray("503/1"));
        runUntil(e.at + e.lasts / 2);
        site.addMessage(waitingFor, QStringLiteral("【Telegram】Telegram code %1").arg(code++));
        runUntil(e.at + e.lasts);
        for (const QByteArray &page : pages)
            site.setFault(page, Fault::None);
        siteAway = false;
        since = simNow();
        report(e.name);
    }
    runUntil(length);
    worstStall = std::max(worstStall, stalls.stopMs());
    QVector<double> perMinute;
    for (double at : messageRequests(site))
        perMinute << at * scale; // simulated seconds
    std::printf("a simulated month of %d days at 1:%.0f: %d numbers saved, %d rounds, %d reads, %d alerts, "
                "%d held-up messages\n",
                int(length / kDay), scale, int(entries.size()), watch.rounds(), watch.reads(), alerts, heldTold);
    std::printf("memory after each week:");
    for (double mib : weekMiB)
        std::printf(" %.1f MiB", mib);
    std::printf("\nlongest stall of the event loop: %.1f ms (real); most requests in a simulated minute: %d\n",
                worstStall, mostInAMinute(perMinute));
    w.window.close();
    return 0;
}
