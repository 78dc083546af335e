#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

// Watches the event loop with a 1 ms timer: every interval beyond it is a stall.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 gap = m_since.nsecsElapsed();
            m_since.restart();
            m_worst = std::max(m_worst, gap);
            if (m_onGap)
                m_onGap(gap);
        });
    }
    void start(std::function<void(qint64)> onGap = {})
    {
        m_onGap = std::move(onGap);
        m_worst = 0;
        m_since.start();
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return m_worst / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_worst = 0;
    std::function<void(qint64)> m_onGap;
};

// Lets the event loop run for the given time.
inline void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Runs the event loop until done() holds, for limitMs at most; whether it
// holds. Polls every 20 ms besides the events, for conditions no event tells.
// The benchmarks' one wait: QTest::qWaitFor sleeps 10 ms between turns of the
// loop, which a stall watch would count as stalls.
inline bool waitUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    // processEvents(flags, ms) returns at once when no event waits: the
    // timer is what wakes a wait with nothing to do, instead of a busy loop.
    QTimer poll;
    poll.start(20);
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}
