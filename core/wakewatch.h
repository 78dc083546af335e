#pragma once

#include "coreclock.h"

#include <QObject>
#include <QTimer>

// Tells that the computer woke up, or that its clock was set: the system
// says so (see systemWoke()), or the wall clock moved apart from the steady
// one, which stands still while the computer sleeps. Checks as seldom as the
// watch needs: a jump is seen within kCheckMs.
class WakeWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCheckMs = 60 * 1000;
    // Timers and a loaded machine move the two clocks apart by far less.
    static constexpr int kJumpMs = 30 * 1000;

    explicit WakeWatch(const CoreClock &clock);

    void start();
    void stop();
    // Compares the clocks now; the timer calls it.
    void check();
    // The system said it resumed; a jump seen right after says nothing more.
    void systemWoke();

signals:
    void woke();

private:
    void mark();

    const CoreClock &m_clock;
    QTimer m_check;
    QDateTime m_lastWall;
    qint64 m_lastSteady = 0;
};
