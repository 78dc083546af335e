/*
 * Compares how far the wall clock and the steady clock moved between two checks and emits woke()
 * when they differ too much. start(), check() and systemWoke() all renew the marks, so a span is
 * judged once.
 */
#include "wakewatch.h"

#include "trace.h"

#include <cstdlib>

WakeWatch::WakeWatch(const CoreClock &clock)
    : m_clock(clock)
{
    // Coarse: a second late is nothing here, and the system may batch it.
    m_check.setTimerType(Qt::VeryCoarseTimer);
    m_check.setInterval(kCheckMs);
    connect(&m_check, &QTimer::timeout, this, &WakeWatch::check);
}

void WakeWatch::start()
{
    mark();
    m_check.start();
}

void WakeWatch::stop()
{
    m_check.stop();
}

void WakeWatch::mark()
{
    m_lastWall = m_clock.now();
    m_lastSteady = m_clock.steadyMs();
}

void WakeWatch::check()
{
    const qint64 wall = m_lastWall.msecsTo(m_clock.now());
    const qint64 steady = m_clock.steadyMs() - m_lastSteady;
    // Renewed at every check, so small drift does not add up. An hour's sleep gives 3660 s against
    // 60 s, and 3600 s is traced; a clock set back gives a negative difference, hence llabs().
    mark();
    if (std::llabs(wall - steady) > kJumpMs) {
        trace(kTraceWoke, {QStringLiteral("%1 s").arg((wall - steady) / 1000)});
        emit woke();
    }
}

void WakeWatch::systemWoke()
{
    mark();
    trace(kTraceWoke, {QStringLiteral("system")});
    emit woke();
}
