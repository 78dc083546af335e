#include "readgate.h"

#include <algorithm>
#include <atomic>

ReadGate::ReadGate()
{
    m_clock.start();
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &ReadGate::startWhatMay);
}

quint64 ReadGate::newKey()
{
    // Above every job id, which count up from 1.
    static std::atomic<quint64> last{quint64(1) << 62};
    return ++last;
}

void ReadGate::enqueue(quint64 key, bool urgent, std::function<QObject *()> start)
{
    // Urgent ones in their own order, before every other.
    const auto at = urgent
        ? std::find_if(m_waiting.begin(), m_waiting.end(), [](const Waiting &w) { return !w.urgent; })
        : m_waiting.end();
    m_waiting.insert(at, {key, urgent, std::move(start)});
    startWhatMay();
}

void ReadGate::cancel(quint64 key)
{
    m_waiting.erase(
        std::remove_if(m_waiting.begin(), m_waiting.end(), [key](const Waiting &w) { return w.key == key; }),
        m_waiting.end());
}

void ReadGate::startWhatMay()
{
    if (m_starting)
        return;
    m_starting = true;
    constexpr qint64 kSecondNs = 1000000000;
    while (!m_waiting.empty() && m_inFlight < kMaxInFlight) {
        const qint64 now = m_clock.nsecsElapsed();
        while (!m_started.empty() && now - m_started.front() >= kSecondNs)
            m_started.pop_front();
        if (int(m_started.size()) >= kMaxPerSecond) {
            // Once the oldest start of the window is a second old.
            if (!m_next.isActive())
                m_next.start(int((kSecondNs - (now - m_started.front())) / 1000000) + 1);
            break;
        }
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        QObject *job = next.start();
        if (!job)
            continue;
        // Counted from when it had started: a second from then at the least.
        m_started.push_back(m_clock.nsecsElapsed());
        ++m_inFlight;
        // The next starts in a turn of its own: a job goes when its owner
        // lets it go, and that owner may itself be going.
        connect(job, &QObject::destroyed, this, [this] {
            --m_inFlight;
            QMetaObject::invokeMethod(this, &ReadGate::startWhatMay, Qt::QueuedConnection);
        });
    }
    m_starting = false;
}
