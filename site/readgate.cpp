#include "readgate.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr qint64 kSecondNs = 1000000000;
}

qint64 ReadGate::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ReadGate::ReadGate()
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &ReadGate::startWhatMay);
}

void ReadGate::enqueue(QObject *job, bool urgent, std::function<void()> start)
{
    // Urgent ones in their own order, before every other.
    const auto at = urgent
        ? std::find_if(m_waiting.begin(), m_waiting.end(), [](const Waiting &w) { return !w.urgent; })
        : m_waiting.end();
    m_waiting.insert(at, {job, urgent, std::move(start)});
    connect(job, &QObject::destroyed, this, [this, job] { gone(job); });
    startWhatMay();
}

void ReadGate::drop(QObject *job)
{
    m_waiting.erase(
        std::remove_if(m_waiting.begin(), m_waiting.end(), [job](const Waiting &w) { return w.job == job; }),
        m_waiting.end());
}

bool ReadGate::isWaiting(const QObject *job) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [job](const Waiting &w) { return w.job == job; });
}

void ReadGate::sent(const QObject *job, qint64 atNs)
{
    for (Start &start : m_starts) {
        if (start.job == job && start.sentNs < 0) {
            start.sentNs = std::min(atNs, now());
            startLater();
            return;
        }
    }
}

void ReadGate::gone(const QObject *job)
{
    const auto waiting
        = std::find_if(m_waiting.begin(), m_waiting.end(), [job](const Waiting &w) { return w.job == job; });
    if (waiting != m_waiting.end()) {
        m_waiting.erase(waiting);
        return;
    }
    for (Start &start : m_starts) {
        if (start.job == job) {
            // Its request, if it went unnoted, went out by now at the latest.
            if (start.sentNs < 0)
                start.sentNs = now();
            start.job = nullptr;
            --m_inFlight;
            startLater();
            return;
        }
    }
}

void ReadGate::startLater()
{
    // In a turn of its own: a job goes when its owner lets it go, and that
    // owner may itself be going.
    if (!m_waiting.empty())
        QMetaObject::invokeMethod(this, &ReadGate::startWhatMay, Qt::QueuedConnection);
}

void ReadGate::startWhatMay()
{
    if (m_starting)
        return;
    m_starting = true;
    while (!m_waiting.empty() && m_inFlight < m_maxInFlight) {
        const qint64 t = now();
        m_starts.erase(std::remove_if(m_starts.begin(), m_starts.end(),
                                      [t](const Start &s) { return s.sentNs >= 0 && t - s.sentNs >= kSecondNs; }),
                       m_starts.end());
        // A request not yet out may reach the site together with any later
        // one, so it counts until it is a second old.
        if (int(m_starts.size()) >= m_maxPerSecond) {
            qint64 oldest = -1;
            for (const Start &s : m_starts)
                if (s.sentNs >= 0 && (oldest < 0 || s.sentNs < oldest))
                    oldest = s.sentNs;
            // With none out yet, the next sent() or end tries again.
            if (oldest >= 0)
                m_next.start(int((kSecondNs - (t - oldest)) / 1000000) + 1);
            break;
        }
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_starts.push_back({next.job, -1});
        ++m_inFlight;
        next.start();
    }
    m_starting = false;
}
