#pragma once

#include <QFile>

// A "kB" field of /proc/self/status (VmRSS:, VmHWM:, ...), in KiB; -1 if
// unreadable. Linux only: the memory tests and benchmarks run on the build
// machine, and the Windows tests under Wine leave them out.
inline double procStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble();
    return -1;
}

// The process's resident memory in MiB; 0 where there is no /proc.
inline double rssMiB()
{
#ifdef Q_OS_LINUX
    return procStatusKiB("VmRSS:") / 1024.0;
#else
    return 0;
#endif
}
