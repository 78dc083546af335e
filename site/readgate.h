#pragma once

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

// Lets message reads start politely, as the site sees them. Urgent reads (a
// reader's, the menu's) go ahead of those waiting in the background (a
// scan's). Only SiteJob puts reads here.
class ReadGate : public QObject
{
    Q_OBJECT
public:
    // The site serves people with a browser: a client of ours keeps no more
    // under way at once than a browser opens to one host, and a scan of
    // hundreds of numbers must not read as an attack, so the site sees at
    // most this many requests in any second.
    static constexpr int kMaxInFlight = 4;
    static constexpr int kMaxPerSecond = 6;

    // The gate's clock in nanoseconds, on any thread.
    static qint64 now();

    ReadGate();

    // job waits until it may start, then start runs. It counts as under way
    // until it is destroyed, and its request as going out at any moment from
    // its start until sent() says when it went.
    void enqueue(QObject *job, bool urgent, std::function<void()> start);
    // A waiting job leaves without starting.
    void drop(QObject *job);
    bool isWaiting(const QObject *job) const;
    // The request of a started job went out at atNs (now()'s clock).
    void sent(const QObject *job, qint64 atNs);

    int waiting() const { return int(m_waiting.size()); }
    // For a benchmark whose clock runs faster than the site's.
    // and for a site whose profile asks for fewer.
    void setMaxPerSecond(int n) { m_maxPerSecond = n; }
    void setMaxInFlight(int n) { m_maxInFlight = n; }
    int inFlight() const { return m_inFlight; }

private:
    struct Waiting
    {
        QObject *job;
        bool urgent;
        std::function<void()> start;
    };
    // A start whose request the site may count in the current second.
    struct Start
    {
        const QObject *job; // null once gone
        qint64 sentNs;      // -1 while not known to have gone out
    };
    void startWhatMay();
    void startLater();
    void gone(const QObject *job);

    std::deque<Waiting> m_waiting;
    std::vector<Start> m_starts;
    int m_inFlight = 0;
    int m_maxPerSecond = kMaxPerSecond;
    int m_maxInFlight = kMaxInFlight;
    QTimer m_next;           // when the oldest request of the last second turns a second old
    bool m_starting = false; // a start may enqueue more: they wait for the loop
};
