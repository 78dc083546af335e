// The first message box and the first reader of a process, over several fresh
// processes (firstbox_probe): medians of each step.
#include "figures.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>

// Starts the probe anew for each repetition, because what is first in a process happens only once
// in it, and gathers the timings it prints by name. One failed or overlong probe ends the whole
// run with 1 and no figures.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int reps = intArg(app.arguments(), "--reps", 10);
    const QString idle = QString::number(intArg(app.arguments(), "--idle", 1000));
    QMap<QByteArray, QVector<double>> figures;
    // QMap sorts by key, so the order in which the probe first printed its steps is kept here.
    QList<QByteArray> order;
    for (int rep = 0; rep < reps; ++rep) {
        QProcess probe;
        probe.start(QCoreApplication::applicationDirPath() + "/firstbox_probe", {"--idle", idle});
        if (!probe.waitForFinished(120000) || probe.exitCode() != 0) {
            std::fprintf(stderr, "the probe failed: %s\n", probe.readAllStandardError().constData());
            return 1;
        }
        for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            // A line such as "box_ms 12.5" counts; others are passed over, as is the empty piece
            // after the last newline, which splits into one part.
            if (parts.size() != 2 || !parts[0].endsWith("_ms"))
                continue;
            if (!order.contains(parts[0]))
                order << parts[0];
            figures[parts[0]] << parts[1].toDouble();
        }
    }
    std::printf("first box and reader of a fresh process (%s), after %s ms idle\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM")), qPrintable(idle));
    for (const QByteArray &name : order)
        printFigure(name.constData(), figures[name], "ms");
    return 0;
}
