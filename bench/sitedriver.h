#pragma once

#include "siteconfig.h"
#include "siterequests.h"
#include "thread_html.h"
#include "trace.h"
#include "urlqueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

// Keeps the trace off standard output, which carries a driver's figures.
inline void quietTrace()
{
    redirectTrace(std::fopen("/dev/null", "w"));
}

// The start of every driver without a window that talks to the sample site:
// libcurl and libxml2 before any thread, and a quiet trace. Drivers with a
// window start with ProgramStart and quietTrace().
struct SiteDriver
{
    SiteDriver() { quietTrace(); }
    SiteLibraries libraries;
};

// One background collection of pages listing pages from config's site.
struct CollectionRun
{
    double doneMs = -1; // when the worker raised its done flag; -1 if it never did
    int entries = 0;
    int connections = 0;
};

inline CollectionRun collectOnce(const SiteConfig &config, int pages)
{
    CollectionRun run;
    UrlQueue queue;
    QElapsedTimer timer;
    timer.start();
    for (int page = 0; page < pages; ++page)
        queue.put(listingPageUrl(config, page));
    thread_html worker(queue, config);
    QObject::connect(&worker, &thread_html::signal, [&](const NumberEntry &) { ++run.entries; });
    // Direct: the moment the worker raises the flag, not when it is delivered.
    QObject::connect(
        &worker, &thread_html::bools, &worker,
        [&](bool done) {
            if (done)
                run.doneMs = timer.nsecsElapsed() / 1e6;
        },
        Qt::DirectConnection);
    QEventLoop loop;
    QObject::connect(&worker, &SiteJob::ended, &loop, &QEventLoop::quit);
    worker.start();
    loop.exec();
    QCoreApplication::processEvents();
    run.connections = worker.connectionsOpened();
    return run;
}
