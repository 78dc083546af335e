#pragma once

#include "procstatus.h"

#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cstdio>

// Prints one line per figure: median, min and max over the repetitions.
inline void printFigure(const char *name, QVector<double> values, const char *unit)
{
    if (values.isEmpty())
        return;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    std::printf("%-44s median %10.3f  min %10.3f  max %10.3f  %s  (n=%d)\n", name, median, values.first(),
                values.last(), unit, n);
    std::fflush(stdout);
}

// "--name value" from the command line, or the fallback.
inline int intArg(const QStringList &args, const char *name, int fallback)
{
    const int i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

// The size of a collection run against the sample site.
struct CollectionSize
{
    CollectionSize(const QStringList &args, int defaultCards)
        : pages(intArg(args, "--pages", 20))
        , cards(intArg(args, "--cards", defaultCards))
        , reps(intArg(args, "--reps", 5))
        , http2(args.contains(QLatin1String("--http2")))
    {
    }
    QStringList siteArgs() const
    {
        QStringList args{"--pages", QString::number(pages), "--cards", QString::number(cards)};
        if (http2)
            args << "--http2";
        return args;
    }
    const char *protocol() const { return http2 ? "HTTP/2" : "HTTP/1.1"; }
    int pages, cards, reps;
    bool http2; // the site speaks HTTP/2
};
