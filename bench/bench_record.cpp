// The message record with many messages kept: a page's write on the record's
// thread, the search as the user types, opening and scrolling "短信记录",
// the file's size, and the GUI while a watch round keeps its pages.
//   bench_record [--messages N] [--numbers N] [--reps N]
#include "figures.h"
#include "messagekeeper.h"
#include "recordmodel.h"
#include "recordwindow.h"
#include "savednumbersdialog.h"
#include "sitetime.h"
#include "stallwatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QStringList kTexts{
    QStringLiteral("【Telegram】Your login code: %1. Do not give this code to anyone."),
    QStringLiteral("【微信】验证码 %1，用于登录，5 分钟内有效，请勿泄露。"),
    QStringLiteral("[Amazon] %1 is your verification code. Don't share it."),
    QStringLiteral("您的快递已到驿站，取件码 %1，请及时领取。"),
    QStringLiteral("Your Uber code is %1. Never share this code."),
    QStringLiteral("尊敬的用户，您本月的账单已出，请登录查看。编号 %1"),
};

QString numberOf(int i)
{
    return QStringLiteral("+86138%1").arg(i, 8, 10, QLatin1Char('0'));
}

// Page p of number n: 20 messages, a minute apart, newest first.
QList<KeptMessage> pageOf(int n, int p, int size = 20)
{
    QList<MessageEntry> page;
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (int m = size - 1; m >= 0; --m) {
        const int serial = p * size + m;
        const QDateTime at = base.addSecs(qint64(serial) * 60 * 7 + n * 11);
        const QString time = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString code = QString::number(100000 + (n * 7919 + serial * 104729) % 900000);
        const QString text = kTexts[(n + serial) % kTexts.size()].arg(code);
        MessageEntry message;
        message.时间 = time;
        message.时刻 = siteWallClock(time);
        message.内容 = text;
        page << message;
    }
    return keptOf(numberOf(n), page);
}

void waitFor(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (t.elapsed() > 600000)
            qFatal("bench_record: waited 10 minutes");
    }
}

void idle(MessageRecord &record)
{
    bool over = false;
    record.whenIdle(nullptr, [&] { over = true; });
    waitFor([&] { return over; });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int messages = intArg(args, "--messages", 100000);
    const int numbers = intArg(args, "--numbers", 200);
    const int reps = intArg(args, "--reps", 30);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("messages.sqlite"));
    MessageRecord record(path);

    // Fill: pages of 20 across the numbers, each number's pages in order.
    QElapsedTimer fill;
    fill.start();
    const int pagesPerNumber = std::max(1, messages / numbers / 20);
    for (int p = 0; p < pagesPerNumber; ++p) {
        for (int n = 0; n < numbers; ++n)
            record.keep(numberOf(n), pageOf(n, p));
        idle(record);
    }
    std::printf("filled %d messages over %d numbers in %.1f s\n", pagesPerNumber * numbers * 20, numbers,
                fill.elapsed() / 1000.0);

    // One page of 20 with 5 new messages, as a watch read brings it: from
    // the call to the count shown, the record's thread doing the work.
    QVector<double> keepMs;
    for (int i = 0; i < reps; ++i) {
        const int n = i % numbers;
        QList<KeptMessage> page = pageOf(n, pagesPerNumber + i / numbers, 20);
        QElapsedTimer t;
        bool written = false;
        const auto c = QObject::connect(&record, &MessageRecord::written, [&] { written = true; });
        t.start();
        record.keep(numberOf(n), page);
        waitFor([&] { return written; });
        keepMs << t.nsecsElapsed() / 1e6;
        QObject::disconnect(c);
    }
    printFigure("keeping a page of 20 messages (record's thread, to the count)", keepMs, "ms");
    idle(record);
    const qint64 bytes = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
    std::printf("%-62s %.1f MB (%.0f bytes a message)\n", "database on disk, its log included", bytes / 1e6,
                double(bytes) / std::max(1, pagesPerNumber * numbers * 20 + reps * 20));

    // The record window opens from the saved list, which has loaded the
    // style, the fonts and the item views' code by then.
    SavedNumbers saved(dir.filePath(QStringLiteral("saved-numbers.json")));
    SavedNumbersDialog list(saved, nullptr, &record);
    list.show();
    runFor(500);
    // What the program does in an idle turn once its main window shows.
    {
        QElapsedTimer t;
        t.start();
        RecordWindow::warmUp(record);
        std::printf("%-44s %.3f ms\n", "warming up 短信记录 in an idle turn at start", t.nsecsElapsed() / 1e6);
        runFor(200);
    }

    // Opening the window for all numbers: the longest stall until its first rows show.
    QVector<double> openStall;
    QVector<double> scrollStall;
    QVector<double> scrollMs;
    for (int i = 0; i < std::max(1, reps / 10); ++i) {
        StallWatch stalls;
        stalls.start();
        auto *window = new RecordWindow(record, QString());
        window->show();
        waitFor([&] { return window->model()->rowCount() > 0 && window->model()->total() >= 0; });
        runFor(100);
        openStall << stalls.stopMs();
        // From top to bottom, the scroll bar dragged to its end again and
        // again as more rows come.
        QTableView *table = window->table();
        QElapsedTimer t;
        t.start();
        stalls.start();
        QScrollBar *bar = table->verticalScrollBar();
        while (window->model()->canFetchMore({}) || window->model()->isFetching() || bar->value() < bar->maximum()) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        scrollStall << stalls.stopMs();
        scrollMs << t.elapsed();
        if (i == 0)
            std::printf("scrolled through %d rows\n", window->model()->rowCount());
        delete window;
    }
    {
        // What one paint of the table costs here, for scale.
        auto *window = new RecordWindow(record, QString());
        window->show();
        waitFor([&] { return window->model()->rowCount() > 0; });
        runFor(200);
        QVector<double> paintMs;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer t;
            t.start();
            window->table()->viewport()->repaint();
            paintMs << t.nsecsElapsed() / 1e6;
        }
        printFigure("one paint of the table, for scale", paintMs, "ms");
        delete window;
    }
    std::printf("%-44s %.3f ms\n", "opening 短信记录 the first time: longest stall", openStall.takeFirst());
    printFigure("opening 短信记录 again: longest stall", openStall, "ms");
    printFigure("scrolling top to bottom: longest stall", scrollStall, "ms");
    printFigure("scrolling top to bottom: time", scrollMs, "ms");

    // The search as typed: from each keystroke to its rows shown.
    auto *window = new RecordWindow(record, QString());
    window->show();
    waitFor([&] { return window->model()->rowCount() > 0; });
    QVector<double> searchMs;
    std::vector<std::pair<double, QString>> slowest;
    const QStringList typings{QStringLiteral("Telegram"), QStringLiteral("验证码"), QStringLiteral("482"),
                              QStringLiteral("+8613800000150"), QStringLiteral("nothing like it")};
    for (int round = 0; round < std::max(1, reps / 10); ++round) {
        for (const QString &typed : typings) {
            window->searchField()->clear();
            waitFor([&] { return !window->model()->isFetching(); });
            for (const QChar c : typed) {
                bool shown = false;
                const auto conn = QObject::connect(window->model(), &RecordModel::rowsShown, [&] { shown = true; });
                QElapsedTimer t;
                t.start();
                window->searchField()->insert(QString(c));
                waitFor([&] { return shown; });
                window->table()->viewport()->repaint();
                searchMs << t.nsecsElapsed() / 1e6;
                slowest.push_back({searchMs.last(), window->searchField()->text()});
                QObject::disconnect(conn);
            }
        }
    }
    printFigure("search as typed: keystroke to rows shown", searchMs, "ms");
    std::sort(slowest.begin(), slowest.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::printf("  slowest:");
    for (int i = 0; i < std::min<int>(6, slowest.size()); ++i)
        std::printf(" \"%s\" %.0f ms;", qPrintable(slowest[i].second), slowest[i].first);
    std::printf("\n");

    // A watch round keeping 10 pages while the list and the window are open.
    window->searchField()->clear();
    QVector<double> roundStall;
    for (int round = 0; round < std::max(1, reps / 10); ++round) {
        runFor(300);
        StallWatch stalls;
        stalls.start();
        for (int k = 0; k < 10; ++k) {
            const int n = (round * 10 + k) % numbers;
            record.keep(numberOf(n), pageOf(n, pagesPerNumber + 100 + round, 20));
            runFor(300); // the watch reads a page every few seconds at most
        }
        idle(record);
        runFor(300);
        roundStall << stalls.stopMs();
    }
    printFigure("watch round keeping 10 pages, list and window open: longest stall", roundStall, "ms");

    // The same with the window scrolled to its end: every row loaded.
    {
        waitFor([&] { return !window->model()->isFetching(); });
        QScrollBar *bar = window->table()->verticalScrollBar();
        while (window->model()->canFetchMore({}) || window->model()->isFetching() || bar->value() < bar->maximum()) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        runFor(300);
        StallWatch stalls;
        stalls.start();
        for (int k = 0; k < 10; ++k) {
            const int n = k % numbers;
            record.keep(numberOf(n), pageOf(n, pagesPerNumber + 200, 20));
            runFor(300);
        }
        idle(record);
        runFor(300);
        std::printf("%-44s %.3f ms (%d rows loaded)\n", "the same, the window scrolled to its end: longest stall",
                    stalls.stopMs(), window->model()->rowCount());
    }
    delete window;
    return 0;
}
