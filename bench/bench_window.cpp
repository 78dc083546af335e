// The window while rows pour in: the longest stall of the GUI event loop during
// a collection, the cost of adding rows, and resident memory afterwards.
#include "figures.h"
#include "modalcatcher.h"
#include "numberwindow.h"
#include "samplesite.h"
#include "sitedriver.h"
#include "urlqueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

int main(int argc, char *argv[])
{
    SiteDriver driver;
    QApplication app(argc, argv);
    const CollectionSize size(app.arguments(), 50);
    const int rows = intArg(app.arguments(), "--rows", 1000);

    SampleSite site(size.siteArgs());
    if (!site.isRunning())
        return 1;

    QVector<double> gaps, addMs, rss;
    for (int rep = 0; rep < size.reps; ++rep) {
        UrlQueue queue;
        NumberWindow window(queue, site.config());
        window.show();
        QCoreApplication::processEvents();
        auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        auto *fetch = window.findChild<QPushButton *>(QStringLiteral("butadd"));

        // A zero timer fires once per event-loop turn; the longest interval is the worst stall.
        QElapsedTimer sinceTurn;
        qint64 worst = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            worst = std::max(worst, sinceTurn.nsecsElapsed());
            sinceTurn.restart();
        });
        bool done = false;
        // The completion box ends the measurement.
        ModalCatcher closer(
            [&](QWidget *) {
                done = true;
                turn.stop();
            },
            5);
        sinceTurn.start();
        turn.start();
        fetch->click();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (table->rowCount() != size.pages * size.cards) {
            std::fprintf(stderr, "collection gave %d rows\n", table->rowCount());
            return 1;
        }
        gaps << worst / 1e6;
        rss << procStatusKiB("VmRSS:") / 1024.0;

        // Rows added in one go, including the layout and paint they cause.
        NumberWindow fresh(queue, site.config());
        fresh.show();
        QCoreApplication::processEvents();
        QElapsedTimer add;
        add.start();
        for (int i = 0; i < rows; ++i)
            fresh.addItem(NumberEntry{QStringLiteral("+8613800%1").arg(i), QString(), QStringLiteral("在线"),
                                      QStringLiteral("中国")});
        QCoreApplication::processEvents();
        addMs << add.nsecsElapsed() / 1e6;
    }
    std::printf("window: %d pages x %d entries, no added latency; %d rows added directly\n", size.pages, size.cards,
                rows);
    printFigure("longest event-loop gap during collection", gaps, "ms");
    printFigure("adding rows through addItem", addMs, "ms");
    printFigure("resident memory after collection", rss, "MiB");
    return 0;
}
