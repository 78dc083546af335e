/*
 * Gives the time from the replacement functions where they are set, and from the system otherwise.
 * Each of the two clocks falls back on its own, so one can be replaced without the other.
 */
#include "coreclock.h"

#include <QElapsedTimer>

const CoreClock &CoreClock::system()
{
    static const CoreClock clock;
    return clock;
}

QDateTime CoreClock::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTime();
}

qint64 CoreClock::steadyMs() const
{
    if (m_steadyMs)
        return m_steadyMs();
    // Started by the first call that gets here and shared by all CoreClock objects, so only
    // differences between readings mean anything.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

void CoreClock::setForTests(std::function<QDateTime()> now, std::function<qint64()> steadyMs)
{
    m_now = std::move(now);
    m_steadyMs = std::move(steadyMs);
}
