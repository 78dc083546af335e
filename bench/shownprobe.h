/*
 * Measures when a window first appears: an event filter reads the monotonic clock at the first
 * paint event it sees, prints the value and schedules a callback. The filter runs before the
 * widget handles the event, so the time is that of the paint's start.
 */
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>

inline long long monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Prints "shown_ns <CLOCK_MONOTONIC>" when the watched window is first painted,
// then calls done.
class ShownProbe : public QObject
{
public:
    explicit ShownProbe(std::function<void()> done)
        : m_done(std::move(done))
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_reported) {
            m_reported = true;
            std::printf("shown_ns %lld\n", monotonicNs());
            std::fflush(stdout);
            // A zero timer runs the callback from the event loop, after this paint event has been
            // delivered, so it may quit the program or click a button.
            QTimer::singleShot(0, this, m_done);
        }
        return false;
    }

private:
    std::function<void()> m_done;
    bool m_reported = false;
};
