#pragma once

#include <QFile>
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

// Resident memory of this process in KiB.
inline double residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble();
    return -1;
}

// "--name value" from the command line, or the fallback.
inline int intArg(const QStringList &args, const char *name, int fallback)
{
    const int i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}
