// The saved-number watch, on whatever platform QT_QPA_PLATFORM names (xcb
// under Xvfb for the figures): all the site's numbers saved, the saved list
// open, a round at the watch's own pace and one with new messages coming.
// Prints the watch's requests per minute as the site saw them (the most in
// any 60 s, and the mean over the round), the longest stall of the window
// during each round, and the time from start to the alert for a message that
// came while the program was closed.
//   --gap MS     the wait between watch reads (the program's own by default)
//   --first MS   the wait for the first round after start (likewise)
//   --trace      each stall over 16 ms of either round as it happens
#include "figures.h"
#include "guibench.h"
#include "numberwindow.h"
#include "pageclient.h"
#include "programcore.h"
#include "savednumbersdialog.h"
#include "siterequests.h"
#include "stallwatch.h"
#include "urlqueue.h"

#include <QLabel>
#include <QTableWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    GuiBench bench(argc, argv, 25, 50);
    const int gap = intArg(bench.start.app().arguments(), "--gap", SavedWatch::kGapMs);
    const int first = intArg(bench.start.app().arguments(), "--first", SavedWatch::kFirstRoundMs);
    const bool trace = bench.start.app().arguments().contains(QStringLiteral("--trace"));
    SampleSite &site = bench.site;
    const QList<NumberEntry> entries = runningSiteNumbers(bench);
    if (entries.isEmpty())
        return 1;
    const int count = int(entries.size());
    // Saved in turn: the listing's first is the newest saved, read first.
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < count; ++i)
        bench.saved.save(entries[i].手机号, entries[i].状态, entries[i].国家, {}, t0.addSecs(count - i));
    if (!waitUntil([&] { return bench.saved.pending() == 0; }, 60000))
        return 1;
    site.clear();

    QVector<double> roundStall, newsStall, perMinute, meanPerMinute, alertS;
    int alerts = 0;
    // The round's watch reads as the site logged them since its last clear.
    const auto recordPace = [&] {
        const QVector<double> at = messageRequests(site);
        perMinute << mostInAMinute(at);
        if (at.size() > 1)
            meanPerMinute << (at.size() - 1) * 60.0 / (at.last() - at.first());
    };
    {
        WindowFixture w(site.config(), &bench.saved, WindowFixture::Watch::On);
        NumberWindow &window = w.window;
        SavedWatch &watch = w.core.watch();
        watch.setTimings(1000, SavedWatch::kRoundMs, gap);
        QObject::connect(&w.app, &Application::alerted, [&] { ++alerts; });
        window.show();
        runFor(300);
        w.app.showSaved();
        runFor(300);
        StallWatch stalls;
        // The first round: every page taken as seen.
        QElapsedTimer firstWall;
        firstWall.start();
        stalls.start([&](qint64 gap) {
            if (trace && gap > 16000000)
                std::printf("first round: stall %.1f ms at %.3f s\n", gap / 1e6, firstWall.nsecsElapsed() / 1e9);
        });
        if (!waitUntil([&] { return watch.rounds() >= 1; }, 3600000))
            return 1;
        roundStall << stalls.stopMs();
        recordPace();
        // A round with news on one number in five: alerts, and the list
        // moving those numbers to the top.
        site.clear();
        for (int i = 0; i < count; i += 5)
            site.addMessage(entries[i].手机号, QStringLiteral("【Telegram】Telegram code %1").arg(100000 + i));
        QElapsedTimer wall;
        wall.start();
        stalls.start([&](qint64 gap) {
            if (trace && gap > 16000000)
                std::printf("stall %.1f ms at %.3f s: %s\n", gap / 1e6, wall.nsecsElapsed() / 1e9,
                            qPrintable(w.app.savedDialog()->watchLine()->text()));
        });
        watch.checkNow();
        if (!waitUntil([&] { return watch.rounds() >= 2; }, 3600000))
            return 1;
        newsStall << stalls.stopMs();
        recordPace();
        window.close();
        runFor(200);
    }
    if (!waitUntil([&] { return bench.saved.pending() == 0; }, 60000))
        return 1;
    {
        // A message that came while the program was closed, on the number
        // read first, as the program starts with its own timings.
        site.addMessage(entries[0].手机号, QStringLiteral("【WhatsApp】Your WhatsApp code 731-942"));
        QElapsedTimer sinceStart;
        sinceStart.start();
        WindowFixture w(site.config(), &bench.saved, WindowFixture::Watch::On);
        NumberWindow &window = w.window;
        w.core.watch().setTimings(first, SavedWatch::kRoundMs, gap);
        bool told = false;
        QObject::connect(&w.app, &Application::alerted, [&] {
            if (!told)
                alertS << sinceStart.nsecsElapsed() / 1e9;
            told = true;
        });
        window.show();
        if (!waitUntil([&] { return told; }, 600000))
            return 1;
        window.close();
        runFor(200);
    }
    std::printf("saved-number watch: %d numbers, %d ms added latency per response, reads %d ms apart (%s)\n", count,
                bench.latency, gap, qPrintable(QGuiApplication::platformName()));
    printFigure("watch reads in any 60 s, most", perMinute, "requests");
    printFigure("watch reads per minute, mean over a round", meanPerMinute, "requests");
    printFigure("first round, longest stall", roundStall, "ms");
    printFigure("round with news, longest stall", newsStall, "ms");
    printFigure("alerts in the round with news", {double(alerts)}, "alerts");
    printFigure("start to alert, message while closed", alertS, "s");
    return 0;
}
