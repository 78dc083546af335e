// The window while the menu's direct fetch and a reader's page are on their
// way, on whatever platform QT_QPA_PLATFORM names: the longest event-loop
// stall during each, click to reader shown beside curl fetching the same page
// on a warm connection, and window close to process exit while each kind of
// request hangs.
#include "figures.h"
#include "guibench.h"
#include "messagereader.h"
#include "numbersite.h"
#include "numberwindow.h"
#include "samplesite.h"
#include "shownprobe.h"
#include "siterequests.h"
#include "stallwatch.h"
#include "urlqueue.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Notes when a reader is first shown, then closes it.
class ReaderWatch : public QObject
{
public:
    ReaderWatch() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<MessageReader *>(watched)) {
            shownNs = monotonicNs();
            QTimer::singleShot(0, static_cast<QWidget *>(watched), &QWidget::close);
        }
        return false;
    }
    long long shownNs = 0;
};

// curl asking for the page twice on one connection: the second request's
// time, on the warm connection.
double curlWarmMs(const QByteArray &url)
{
    QProcess curl;
    startCurl(curl,
              {"-o", QProcess::nullDevice(), "-o", QProcess::nullDevice(), "-w", "%{time_total}\\n",
               QString::fromUtf8(url), QString::fromUtf8(url)});
    if (!curl.waitForFinished(60000) || curl.exitCode() != 0)
        return -1;
    const QList<QByteArray> times = curl.readAllStandardOutput().trimmed().split('\n');
    return times.size() == 2 ? times[1].toDouble() * 1000 : -1;
}

// Starts the program's driver on a scenario whose request hangs, and times
// from the window's close to the process's exit.
double closeToExitMs(const SampleSite &site, const QString &scenario)
{
    QProcess driver;
    driver.start(QStringLiteral(LIFECYCLE_DRIVER),
                 {QString::fromUtf8(site.baseUrl()), QStringLiteral(SAMPLE_CERT_DIR "/ca.pem"), scenario, "120000"});
    if (!driver.waitForFinished(180000) || driver.exitCode() != 0)
        return -1;
    const long long exited = monotonicNs();
    const QByteArray out = driver.readAllStandardOutput();
    const int at = out.indexOf("closed_ns ");
    if (at < 0)
        return -1;
    return (exited - out.mid(at + 10, out.indexOf('\n', at) - at - 10).toLongLong()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    GuiBench bench(argc, argv, 24, 300, 3);
    const CollectionSize &size = bench.size;
    SampleSite &site = bench.site;
    if (!site.isRunning())
        return 1;

    QVector<double> fetchStall, fetchMs, readStall, readMs, curlMs, ratio;
    StallWatch watch;
    for (int rep = 0; rep < size.reps; ++rep) {
        WindowFixture w(site.config());
        NumberWindow &window = w.window;
        window.show();
        runFor(200);
        auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidget"));

        QElapsedTimer took;
        took.start();
        watch.start();
        window.get_mobile();
        while (w.core.isBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        fetchStall << watch.stopMs();
        fetchMs << took.nsecsElapsed() / 1e6;
        if (table->rowCount() != 3 * size.cards) {
            std::fprintf(stderr, "direct fetch gave %d rows\n", table->rowCount());
            return 1;
        }

        // The reader, on the connection the direct fetch left open.
        runFor(100);
        ReaderWatch reader;
        auto *button = qobject_cast<QPushButton *>(table->cellWidget(1, 4));
        const QString number = table->item(1, 1)->text();
        qint64 worstBeforeShown = 0;
        watch.start([&](qint64 gap) {
            if (!reader.shownNs)
                worstBeforeShown = std::max(worstBeforeShown, gap);
        });
        const long long clicked = monotonicNs();
        button->click();
        while (!reader.shownNs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        watch.stopMs();
        readStall << worstBeforeShown / 1e6;
        readMs << (reader.shownNs - clicked) / 1e6;
        runFor(100);

        const double curl = curlWarmMs(messagePageUrl(site.baseUrl(), number));
        if (curl < 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        curlMs << curl;
        ratio << readMs.last() / curl;
    }

    QVector<double> closeCollection, closeFetch, closeReader;
    for (int rep = 0; rep < size.reps; ++rep) {
        site.clear();
        site.setFault("/dl/0.html", Fault::Hang);
        closeCollection << closeToExitMs(site, QStringLiteral("close-during-request"));
        site.clear();
        site.setFault("/dl/1.html", Fault::Hang);
        closeFetch << closeToExitMs(site, QStringLiteral("close-during-direct-fetch"));
        site.clear();
        site.setFault("/message/+8613000000001.html", Fault::Hang);
        closeReader << closeToExitMs(site, QStringLiteral("close-during-reader"));
    }
    for (const QVector<double> *figures : {&closeCollection, &closeFetch, &closeReader}) {
        if (figures->contains(-1)) {
            std::fprintf(stderr, "a driver run failed\n");
            return 1;
        }
    }

    std::printf("direct fetch and reader (%s): 3 pages x %d entries, %d ms added latency per response\n",
                qPrintable(QGuiApplication::platformName()), size.cards, bench.latency);
    printFigure("longest stall during a direct fetch", fetchStall, "ms");
    printFigure("direct fetch, start to last row", fetchMs, "ms");
    printFigure("longest stall while a reader's page comes", readStall, "ms");
    printFigure("click to reader shown", readMs, "ms");
    printFigure("curl, same page, warm connection", curlMs, "ms");
    printFigure("click to reader / curl", ratio, "ratio");
    printFigure("close to exit, collection page hangs", closeCollection, "ms");
    printFigure("close to exit, direct-fetch page hangs", closeFetch, "ms");
    printFigure("close to exit, message page hangs", closeReader, "ms");
    return 0;
}
