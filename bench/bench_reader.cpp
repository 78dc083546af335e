// An open reader watching its number, on whatever platform QT_QPA_PLATFORM
// names, in front: the longest event-loop stall while it refreshes, the time
// from the site receiving a message to the reader showing it, and the
// requests it makes per minute, with how many were ever under way at once.
#include "figures.h"
#include "guibench.h"
#include "messagereader.h"
#include "numbersite.h"
#include "pageclient.h"
#include "readwatcher.h"
#include "shownprobe.h"
#include "sitejob.h"
#include "siterequests.h"
#include "stallwatch.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>

int main(int argc, char *argv[])
{
    GuiBench bench(argc, argv, 12, 300, 1);
    SampleSite &site = bench.site;
    if (!site.isRunning())
        return 1;
    const QStringList args = QCoreApplication::arguments();
    const int arrivals = intArg(args, "--arrivals", 6);
    const int seconds = intArg(args, "--seconds", 60);

    PageClient client(site.config());
    const QList<NumberEntry> numbers = get_listing(client, listingPageUrl(site.baseUrl(), 0)).entries;
    if (numbers.size() < 4)
        return 1;
    const QString number = numbers[3].手机号;
    const Extracted<MessageEntry> first = get_content(client, messagePageUrl(site.baseUrl(), number));
    if (!first.ok())
        return 1;
    site.clear();

    NumberSite reads(site.config());
    auto jobs = std::make_unique<SiteJobs>();
    auto session = std::make_unique<ReaderSession>(number, first.entries);
    auto reader = std::make_unique<MessageReader>(*session);
    session->refreshFrom(reads, *jobs);
    reader->show();
    reader->raise();
    reader->activateWindow();
    QTableWidget *table = reader->table();

    // Messages arrive from a thread of its own, so the GUI thread never
    // waits on the site; each is timed from the site's answer.
    std::atomic<long long> addedNs{0};
    QString expected;
    QVector<double> arrivalMs;
    long long shownNs = 0;
    QObject::connect(table->model(), &QAbstractItemModel::dataChanged, [&] {
        if (!shownNs && addedNs && table->item(0, 1) && table->item(0, 1)->text() == expected)
            shownNs = monotonicNs();
    });

    // Its first paint is not a refresh.
    runFor(500);
    int mostAtOnce = 0;
    StallWatch watch;
    QElapsedTimer since;
    since.start();
    watch.start([&](qint64) { mostAtOnce = std::max(mostAtOnce, jobs->count()); });
    for (int i = 0; i < arrivals; ++i) {
        // Anywhere in the reader's cycle.
        runFor(QRandomGenerator::global()->bounded(MessageReader::kRefreshMs));
        expected = QStringLiteral("【测试】验证码 %1，5分钟内有效。").arg(100000 + i);
        addedNs = 0;
        shownNs = 0;
        std::unique_ptr<QThread> add(QThread::create([&] {
            PageClient control(site.config());
            control.get(site.baseUrl() + "/__control/message?number=" + QUrl::toPercentEncoding(number)
                        + "&text=" + QUrl::toPercentEncoding(expected));
            addedNs = monotonicNs();
        }));
        add->start();
        while (!shownNs && since.elapsed() < 600000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            // Shown before the site's answer reached us.
            if (addedNs && !shownNs && table->item(0, 1) && table->item(0, 1)->text() == expected)
                shownNs = addedNs;
        }
        add->wait();
        if (!shownNs) {
            std::fprintf(stderr, "the message never showed\n");
            return 1;
        }
        arrivalMs << (shownNs - addedNs) / 1e6;
    }
    if (since.elapsed() < seconds * 1000)
        runFor(int(seconds * 1000 - since.elapsed()));
    const double stall = watch.stopMs();
    const double minutes = since.elapsed() / 60000.0;
    int requests = 0;
    for (const QByteArray &path : site.requestedPaths())
        requests += path.startsWith("/message/");
    reader.reset();
    session.reset();
    jobs.reset();

    std::printf("reader watching its number (%s), %d ms added latency per response, refresh every %d ms\n",
                qPrintable(QGuiApplication::platformName()), bench.latency, MessageReader::kRefreshMs);
    printFigure("longest stall while the reader refreshes", {stall}, "ms");
    printFigure("site receives a message to reader shows it", arrivalMs, "ms");
    printFigure("requests per minute", {requests / minutes}, "1/min");
    printFigure("requests under way at once, at most", {double(mostAtOnce)}, "");
    return 0;
}
