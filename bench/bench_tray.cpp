// The program in the tray, without its window: started as at login (hidden,
// all the site's numbers saved), at the watch's own pace for one round, then
// at a fast pace for 23 more with news. Prints the time from start to the
// first watch read and to the end of the first round, the watch's requests
// per minute as the site saw them, the memory after rounds 1, 12 and 24,
// the alert's click to the code on the clipboard and to its reader shown, and
// a second start of the program to the first one asked for its window.
//   --gap MS     the wait between watch reads in the first round (the program's own by default)
//   --first MS   the wait for the first round after start (likewise)
//   --fast MS    the wait between reads in rounds 2-24 (20)
#include "figures.h"
#include "guibench.h"
#include "messagereader.h"
#include "numberwindow.h"
#include "oneprogram.h"
#include "procstatus.h"
#include "stallwatch.h"
#include "watchalerts.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    GuiBench bench(argc, argv, 20, 50);
    const QStringList args = bench.start.app().arguments();
    const int gap = intArg(args, "--gap", SavedWatch::kGapMs);
    const int first = intArg(args, "--first", SavedWatch::kFirstRoundMs);
    const int fast = intArg(args, "--fast", 20);
    SampleSite &site = bench.site;
    const QList<NumberEntry> entries = runningSiteNumbers(bench);
    if (entries.isEmpty())
        return 1;
    const int count = int(entries.size());
    for (const NumberEntry &e : entries)
        bench.saved.save(e.手机号, e.状态, e.国家);
    if (!waitUntil([&] { return bench.saved.pending() == 0; }, 60000))
        return 1;
    site.clear();

    // The program's start as main() makes it, in the tray.
    QTemporaryDir data;
    OneProgram one(QDir(data.path()).filePath(QStringLiteral("temp-numbers")));
    if (!one.claim(true))
        return 1;
    WindowFixture w(site.config(), &bench.saved, WindowFixture::Watch::On);
    NumberWindow &window = w.window;
    SavedWatch &watch = w.core.watch();
    watch.setTimings(first, SavedWatch::kRoundMs, gap);
    int alerts = 0;
    QObject::connect(&w.app, &Application::alerted, [&] { ++alerts; });
    if (!w.app.startInTray()) {
        std::fprintf(stderr, "bench_tray: the desktop has no tray (run trayer on the display)\n");
        return 1;
    }
    QElapsedTimer sinceTray;
    sinceTray.start();
    if (!waitUntil([&] { return !messageRequests(site).isEmpty(); }, 3600000))
        return 1;
    const double firstRead = sinceTray.nsecsElapsed() / 1e9;
    if (!waitUntil([&] { return watch.rounds() >= 1; }, 3600000))
        return 1;
    const double firstRound = sinceTray.nsecsElapsed() / 1e9;
    const QVector<double> at = messageRequests(site);
    const double meanPerMinute = at.size() > 1 ? (at.size() - 1) * 60.0 / (at.last() - at.first()) : 0;
    const double rssRound1 = rssMiB();

    // Rounds 2-24, fast, news on one number in five every other round.
    watch.setTimings(0, 200, fast);
    double rssRound12 = 0;
    for (int round = 2; round <= 24; ++round) {
        if (round % 2 == 0)
            for (int i = round % 5; i < count; i += 5)
                site.addMessage(entries[i].手机号, QStringLiteral("Your code is %1").arg(100000 + round * 100 + i));
        const int until = round;
        watch.checkNow();
        if (!waitUntil([&] { return watch.rounds() >= until; }, 3600000))
            return 1;
        if (round == 12)
            rssRound12 = rssMiB();
    }
    const double rssRound24 = rssMiB();
    if (window.isVisible())
        return 1; // the tray start showed the window

    // An alert about one number with a code: its click.
    const int before = alerts;
    site.addMessage(entries[0].手机号, QStringLiteral("【Telegram】Telegram code 482913"));
    watch.checkNow();
    if (!waitUntil([&] { return alerts > before; }, 600000))
        return 1;
    QGuiApplication::clipboard()->clear();
    QElapsedTimer click;
    double toClipboard = -1, toReader = -1;
    auto *poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (toClipboard < 0 && QGuiApplication::clipboard()->text() == QStringLiteral("482913"))
            toClipboard = click.nsecsElapsed() / 1e6;
        if (auto *reader = qobject_cast<MessageReader *>(QApplication::activeModalWidget())) {
            if (reader->isVisible()) {
                toReader = click.nsecsElapsed() / 1e6;
                poll->stop();
                reader->reject();
            }
        }
    });
    poll->start(1);
    click.start();
    w.app.openAlerted();
    if (QGuiApplication::clipboard()->text() == QStringLiteral("482913"))
        toClipboard = click.nsecsElapsed() / 1e6;
    if (!waitUntil([&] { return toReader >= 0; }, 60000))
        return 1;

    // A second start of the program, on the same data folder.
    QVector<double> secondToShow, secondEnds;
    for (int i = 0; i < 3; ++i) {
        bool shown = false;
        QElapsedTimer t;
        const auto connection = QObject::connect(&one, &OneProgram::showWanted, [&] {
            if (!shown)
                secondToShow << t.nsecsElapsed() / 1e6;
            shown = true;
        });
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        second.setProcessEnvironment(env);
        t.start();
        second.start(QStringLiteral(PROGRAM_FILE), QStringList());
        if (!waitUntil([&] { return shown && second.state() == QProcess::NotRunning; }, 60000))
            return 1;
        secondEnds << t.nsecsElapsed() / 1e6;
        QObject::disconnect(connection);
    }
    w.app.quit();

    std::printf("in the tray: %d saved numbers, %d ms added latency per response, first round's reads %d ms apart "
                "(%s)\n",
                count, bench.latency, gap, qPrintable(QGuiApplication::platformName()));
    printFigure("tray start to the first watch read", {firstRead}, "s");
    printFigure("tray start to the first round's end", {firstRound}, "s");
    printFigure("watch reads in any 60 s, most", {double(mostInAMinute(at))}, "requests");
    printFigure("watch reads per minute, mean over the first round", {meanPerMinute}, "requests");
    printFigure("memory after round 1", {rssRound1}, "MiB");
    printFigure("memory after round 12", {rssRound12}, "MiB");
    printFigure("memory after round 24", {rssRound24}, "MiB");
    printFigure("alerts", {double(alerts)}, "alerts");
    printFigure("alert's click to the code on the clipboard", {toClipboard}, "ms");
    printFigure("alert's click to its reader shown", {toReader}, "ms");
    printFigure("second start to the first asked for its window", secondToShow, "ms");
    printFigure("second start to its end", secondEnds, "ms");
    return 0;
}
