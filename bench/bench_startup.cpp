// Process start to window shown, and resident memory, for the program and for
// an empty QWidget program.
#include "figures.h"
#include "samplesite.h"
#include "shownprobe.h"

#include <QCoreApplication>
#include <QProcess>

struct Run
{
    // -1 stands for "not reported"; main looks for it before it prints any figure.
    double shownMs = -1;
    double rssMiB = -1;
};

static Run launch(const QString &program, const QStringList &args)
{
    QProcess process;
    // Read before start(), so creating the process counts too. The difference below holds only if
    // the probe stamps shown_ns from this same clock.
    const long long start = monotonicNs();
    process.start(program, args);
    Run run;
    // A failed start or a run over 120 s leaves both fields at -1.
    if (!process.waitForFinished(120000))
        return run;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // mid() skips the label and its space: 9 characters here, 8 for rss_kib, so "rss_kib
        // 51200" gives 50 MiB.
        if (line.startsWith("shown_ns "))
            run.shownMs = (line.mid(9).toLongLong() - start) / 1e6;
        else if (line.startsWith("rss_kib "))
            run.rssMiB = line.mid(8).toDouble() / 1024.0;
    }
    return run;
}

int main(int argc, char *argv[])
{
    SiteLibraries libraries;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int reps = intArg(args, "--reps", 10);
    const QString dir = QCoreApplication::applicationDirPath();
    SampleSite site;
    if (!site.isRunning())
        return 1;

    QVector<double> shown, floorShown, rss, floorRss;
    // Probe and floor take turns, so a slow spell of the machine touches both figures.
    for (int rep = 0; rep < reps; ++rep) {
        shown << launch(dir + "/startup_probe", {}).shownMs;
        const Run floor = launch(dir + "/startup_floor", {});
        floorShown << floor.shownMs;
        floorRss << floor.rssMiB;
    }
    // Memory takes a third of the launches, at least one: 10 reps give 3, 2 reps give 1.
    for (int rep = 0; rep < std::max(1, reps / 3); ++rep)
        rss << launch(dir + "/startup_probe",
                      {QString::fromUtf8(site.baseUrl()), QStringLiteral(SAMPLE_CERT_DIR "/ca.pem")})
                   .rssMiB;
    if (shown.contains(-1) || floorShown.contains(-1) || rss.contains(-1)) {
        std::fprintf(stderr, "a probe did not report\n");
        return 1;
    }
    printFigure("start to window shown", shown, "ms");
    printFigure("start to window shown, empty QWidget floor", floorShown, "ms");
    printFigure("resident memory after a collection", rss, "MiB");
    printFigure("resident memory, empty QWidget floor", floorRss, "MiB");
    return 0;
}
