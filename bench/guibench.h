#pragma once

#include "figures.h"
#include "programstart.h"
#include "samplesite.h"
#include "savednumbers.h"
#include "sitedriver.h"

#include <QProcess>
#include <QTemporaryDir>

// The start of a benchmark driver with a window: as the program starts, with
// the trace kept off standard output, the size and latency the command line
// asks for, a sample site serving them and an empty saved-numbers file.
struct GuiBench
{
    // sitePages: the pages the site serves, when not --pages.
    GuiBench(int &argc, char **argv, int defaultCards, int defaultLatency, int sitePages = 0)
        : start(argc, argv)
        , size(start.app().arguments(), defaultCards)
        , latency(intArg(start.app().arguments(), "--latency", defaultLatency))
        , site(QStringList{"--pages", QString::number(sitePages > 0 ? sitePages : size.pages), "--cards",
                           QString::number(size.cards), "--latency-ms", QString::number(latency)}
               + (size.http2 ? QStringList{"--http2"} : QStringList()))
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
