#pragma once

#include "figures.h"
#include "programstart.h"
#include "samplesite.h"
#include "savednumbers.h"
#include "sitedriver.h"
#include "siterequests.h"
#include "windowfixture.h"

#include <algorithm>
#include <cstdio>

#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

// The start of a benchmark driver with a window: as the program starts, with
// the trace kept off standard output, the size and latency the command line
// asks for, a sample site serving them and an empty saved-numbers file.
// --live: the site's messages are of the last hours, in a zone of its own
// (neither UTC nor this computer's), as run.sh serves them.
struct GuiBench
{
    // sitePages: the pages the site serves, when not --pages.
    GuiBench(int &argc, char **argv, int defaultCards, int defaultLatency, int sitePages = 0)
        : start(argc, argv)
        , size(start.app().arguments(), defaultCards)
        , latency(intArg(start.app().arguments(), "--latency", defaultLatency))
        , site(QStringList{"--pages", QString::number(sitePages > 0 ? sitePages : size.pages), "--cards",
                           QString::number(size.cards), "--latency-ms", QString::number(latency)}
               + (size.http2 ? QStringList{"--http2"} : QStringList())
               + (start.app().arguments().contains(QStringLiteral("--live")) ? QStringList{"--live"} : QStringList()))
    {
        quietTrace();
    }

    ProgramStart start;
    const CollectionSize size;
    const int latency;
    SampleSite site;
    QTemporaryDir folder;
    SavedNumbers saved{folder.filePath(QStringLiteral("saved-numbers.json"))};
};

// Every number the site lists on the pages bench's size asks for, or an
// empty list (said on stderr) when the site listed another count.
inline QList<NumberEntry> listedNumbers(GuiBench &bench)
{
    const QList<NumberEntry> entries = listedNumbers(bench.site, bench.size.pages);
    if (entries.size() != bench.size.pages * bench.size.cards) {
        std::fprintf(stderr, "listing gave %d numbers\n", int(entries.size()));
        return {};
    }
    return entries;
}

// Every number the site lists, once it runs; empty (and said) otherwise.
inline QList<NumberEntry> runningSiteNumbers(GuiBench &bench)
{
    if (!bench.site.isRunning())
        return {};
    return listedNumbers(bench);
}

// The site's log of message-page reads: when each came in, in seconds.
inline QVector<double> messageRequests(SampleSite &site)
{
    const QList<QByteArray> paths = site.requestedPaths();
    const QList<double> at = site.arrivals();
    QVector<double> out;
    for (int i = 0; i < paths.size() && i < at.size(); ++i)
        if (paths[i].startsWith("/message/"))
            out << at[i];
    return out;
}

// The most requests within any 60 s.
inline int mostInAMinute(const QVector<double> &at)
{
    int most = 0;
    for (int i = 0, j = 0; i < at.size(); ++i) {
        while (at[i] - at[j] >= 60.0)
            ++j;
        most = std::max(most, i - j + 1);
    }
    return most;
}

// Makes each paint of a widget cost ms milliseconds more, as on a slower
// machine or a heavier style: a busy wait before the widget paints.
class PaintCost : public QObject
{
public:
    PaintCost(QWidget *widget, int ms)
        : m_ns(qint64(ms) * 1000000)
    {
        if (m_ns > 0)
            widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            QElapsedTimer t;
            t.start();
            while (t.nsecsElapsed() < m_ns) {
            }
        }
        return false;
    }

private:
    const qint64 m_ns;
};

// curl as the program asks: compressed, the sample CA, the program's User-Agent;
// the addresses and output options go after these.
inline QProcess *startCurl(QProcess &curl, const QStringList &more)
{
    curl.start(QStringLiteral("curl"),
               QStringList{"-s", "--compressed", "--cacert", QStringLiteral(SAMPLE_CERT_DIR "/ca.pem"), "-H",
                           QString::fromUtf8("User-Agent: " + headers().first().second)}
                   + more);
    return &curl;
}
