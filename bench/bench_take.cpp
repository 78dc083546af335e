// "用这个号码" against the sample site, on whatever platform QT_QPA_PLATFORM
// names: the picker checks a page of numbers, a service is typed, the button
// takes the best number, and once its reader waits the site receives a
// message with the service's code. Prints the time from the site receiving
// it to the code on the clipboard, against the reader's refresh plus one
// response. Before each code, the first number taken is told refused
// ("这个号码被拒绝，换一个"): prints the time from that click to the next
// number's reader waiting with the number on the clipboard.
//   --reps N       takes, each a new reader (6: each uses up two numbers)
//   --no-refuse    no refusal: one number a take
//   --cards N      numbers on the page (32)
//   --latency MS   added to each response (300)
//   --shots DIR    writes the first reader, waiting and with its code, to
//                  DIR/take-waiting.png and DIR/take-code-copied.png
#include "figures.h"
#include "guibench.h"
#include "messagereader.h"
#include "numberpicker.h"
#include "numberwindow.h"
#include "pageclient.h"
#include "programcore.h"
#include "siterequests.h"
#include "stallwatch.h"
#include "urlqueue.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

#include <climits>
#include <cstdio>

int main(int argc, char *argv[])
{
    ProgramStart start(argc, argv);
    quietTrace();
    const QStringList args = start.app().arguments();
    const int reps = intArg(args, "--reps", 6);
    const int latency = intArg(args, "--latency", 300);
    // Messages minutes old, as on a busy site: numbers alive to take.
    SampleSite site({"--pages", "1", "--cards", QString::number(intArg(args, "--cards", 32)), "--latency-ms",
                     QString::number(latency), "--zone", "480"});
    if (!site.isRunning())
        return 1;
    const QList<NumberEntry> entries = listedNumbers(site, 1);
    WindowFixture w(site.config());
    NumberWindow &window = w.window;
    window.show();
    for (const NumberEntry &e : entries)
        window.addItem(e);
    w.app.showPicker();
    NumberPicker *picker = w.app.picker();
    const QString done = QStringLiteral("已检查 %1/%1").arg(entries.size());
    waitUntil([&] { return picker->statusLine()->text().startsWith(done); }, 120000);
    picker->wantedField()->setText(QStringLiteral("Telegram"));

    QVector<double> toClipboard;
    QString failure;
    int rep = 0;
    const int shotsAt = args.indexOf(QStringLiteral("--shots"));
    const QString shots = shotsAt > 0 && shotsAt + 1 < args.size() ? args[shotsAt + 1] : QString();
    const auto shoot = [&](const QString &name) {
        if (!shots.isEmpty() && rep == 0)
            readerOpen()->grab().save(shots + QLatin1Char('/') + name);
    };
    // Driven from a timer: the reader runs a loop of its own.
    enum class Step { Take, Refuse, Refused, Waiting, Sent, Over } step = Step::Take;
    const bool refuse = !args.contains(QStringLiteral("--no-refuse"));
    QVector<double> refusedToNext;
    QElapsedTimer sent;
    QElapsedTimer refusedAt;
    QTimer poll;
    QString number;
    int delayMs = 0;
    // A reader left open would hold the program in its loop.
    const auto fail = [&](const QString &why) {
        failure = why;
        step = Step::Over;
        if (readerOpen())
            readerOpen()->reject();
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        switch (step) {
        case Step::Take:
            if (readerOpen())
                return;
            if (!picker->useBestButton()->isEnabled()) {
                fail(QStringLiteral("no number to take: %1 (%2)")
                         .arg(picker->useBestButton()->toolTip(), picker->statusLine()->text()));
                return;
            }
            picker->useBestButton()->click();
            number = QGuiApplication::clipboard()->text();
            step = refuse ? Step::Refuse : Step::Waiting;
            // The message comes at any point of the reader's refresh.
            delayMs = 1000 + QRandomGenerator::global()->bounded(MessageReader::kRefreshMs);
            sent.start();
            return;
        case Step::Refuse:
            if (!readerOpen() || !readerOpen()->refusedButton()->isVisible())
                return;
            refusedAt.start();
            readerOpen()->refusedButton()->click();
            step = Step::Refused;
            return;
        case Step::Refused: {
            // The next number's reader waits, its number copied.
            MessageReader *next = readerOpen();
            if (!next || next->number() == number || !next->refusedButton()->isVisible()
                || QGuiApplication::clipboard()->text() != next->number()) {
                if (refusedAt.elapsed() > 60000) {
                    fail(QStringLiteral("no next number 60 s after the refusal"));
                }
                return;
            }
            refusedToNext << refusedAt.nsecsElapsed() / 1e9;
            number = next->number();
            step = Step::Waiting;
            sent.start();
            return;
        }
        case Step::Waiting:
            if (!readerOpen() || sent.elapsed() < delayMs)
                return;
            shoot(QStringLiteral("take-waiting.png"));
            site.addMessage(number, QStringLiteral("Telegram code %1").arg(482900 + rep));
            sent.start();
            step = Step::Sent;
            return;
        case Step::Sent:
            if (QGuiApplication::clipboard()->text() != QStringLiteral("%1").arg(482900 + rep)) {
                if (sent.elapsed() > 60000) {
                    fail(QStringLiteral("no code after 60 s"));
                }
                return;
            }
            toClipboard << sent.nsecsElapsed() / 1e9;
            shoot(QStringLiteral("take-code-copied.png"));
            readerOpen()->reject();
            step = ++rep < reps ? Step::Take : Step::Over;
            return;
        case Step::Over:
            return;
        }
    });
    QObject::connect(&poll, &QTimer::timeout, [&, last = -1]() mutable {
        if (int(step) != last && args.contains(QStringLiteral("--trace")))
            std::fprintf(stderr, "step %d, rep %d, reader %d, clipboard %s\n", int(step), rep, readerOpen() != nullptr,
                         qPrintable(QGuiApplication::clipboard()->text()));
        last = int(step);
    });
    poll.start(5);
    // Every take waits minutes at most; far beyond that, something is stuck.
    if (!waitUntil([&] { return step == Step::Over; }, 30 * 60 * 1000))
        failure = QStringLiteral("the takes did not end within 30 minutes (step %1, take %2)").arg(int(step)).arg(rep);
    poll.stop();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    std::printf("take a number: %d takes, %d ms added latency per response, reader refresh %d ms (%s)\n", reps, latency,
                MessageReader::kRefreshMs, qPrintable(QGuiApplication::platformName()));
    printFigure("site received the code to clipboard", toClipboard, "s");
    if (refuse) {
        printFigure("refused to the next number's reader waiting, copied", refusedToNext, "s");
        std::printf("target: the next number under 1 s after the refusal\n");
    }
    std::printf("target: at most %.1f s (the refresh plus one response)\n",
                MessageReader::kRefreshMs / 1000.0 + latency / 1000.0);
    window.close();
    return 0;
}
