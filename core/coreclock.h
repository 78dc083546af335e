#pragma once

#include <QDateTime>

#include <functional>

// The core's time: the wall clock, and a steady one that no one sets and
// that stands still while the computer sleeps. Tests replace both.
class CoreClock
{
public:
    // The system's clocks, for whatever is made without the program's.
    static const CoreClock &system();

    QDateTime now() const;
    qint64 steadyMs() const;

    void setForTests(std::function<QDateTime()> now, std::function<qint64()> steadyMs);

private:
    std::function<QDateTime()> m_now;
    std::function<qint64()> m_steadyMs;
};
