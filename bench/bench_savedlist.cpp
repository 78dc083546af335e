// The saved numbers' list opening with many saved numbers, on whatever
// platform QT_QPA_PLATFORM names (xcb under Xvfb for the figures): the
// longest stall of the event loop from "我的号码…" until its rows are painted,
// and the time to then. Each repetition opens a closed list anew.
//   --numbers N   saved numbers (200)
//   --reps R      repetitions (5)
#include "figures.h"
#include "programstart.h"
#include "savednumbersdialog.h"
#include "stallwatch.h"
#include "windowfixture.h"

#include <QAbstractItemView>
#include <QtTest>

int main(int argc, char *argv[])
{
    ProgramStart start(argc, argv);
    const QStringList args = start.app().arguments();
    const int numbers = intArg(args, "--numbers", 200);
    const int reps = intArg(args, "--reps", 5);
    QTemporaryDir folder;
    SavedNumbers saved(folder.filePath(QStringLiteral("saved-numbers.json")));
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < numbers; ++i)
        saved.save(QStringLiteral("+4477009%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("在线"),
                   QStringLiteral("英国"), {}, t0.addSecs(i * 600));
    if (!QTest::qWaitFor([&] { return saved.pending() == 0; }, 60000))
        return 1;

    WindowFixture w(SiteConfig::builtIn(), &saved);
    w->show();
    if (!QTest::qWaitForWindowExposed(&w.window))
        return 1;
    runFor(500);
    QVector<double> stall, shownMs;
    for (int rep = 0; rep < reps; ++rep) {
        StallWatch stalls;
        stalls.start();
        QElapsedTimer took;
        took.start();
        w.app.showSaved();
        QWidget *list = w.app.savedDialog();
        auto *table = list ? list->findChild<QAbstractItemView *>(QStringLiteral("savedTable")) : nullptr;
        if (!table
            || !QTest::qWaitFor([&] { return table->model()->rowCount() == numbers && list->isVisible(); }, 60000))
            return 1;
        // Painted once: the rows are on the screen.
        table->viewport()->repaint();
        shownMs << took.nsecsElapsed() / 1e6;
        runFor(300);
        stall << stalls.stopMs();
        list->close();
        runFor(300);
    }
    printFigure("saved list opening, longest stall", stall, "ms");
    printFigure("saved list opening, to its rows painted", shownMs, "ms");
    return 0;
}
