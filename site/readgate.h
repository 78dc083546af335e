#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

// Lets message reads start politely. Urgent ones (a reader's refresh) go
// ahead of those waiting (a scan's).
class ReadGate : public QObject
{
public:
    // The site serves people with a browser: a client of ours keeps no more
    // under way at once than a browser opens to one host, and a scan of
    // hundreds of numbers must not read as an attack, so it starts at most
    // this many in any second.
    static constexpr int kMaxInFlight = 4;
    static constexpr int kMaxPerSecond = 6;

    ReadGate();

    // A key no other user of any gate has.
    static quint64 newKey();

    // start runs once the read may start, and returns the QObject whose
    // destruction ends it (the job), or null if it started nothing. The key
    // tells whose reads they are, for cancel().
    void enqueue(quint64 key, bool urgent, std::function<QObject *()> start);
    // Drops the waiting reads of key; those under way end on their own.
    void cancel(quint64 key);
    int waiting() const { return int(m_waiting.size()); }
    int inFlight() const { return m_inFlight; }

private:
    struct Waiting
    {
        quint64 key;
        bool urgent;
        std::function<QObject *()> start;
    };
    void startWhatMay();

    std::deque<Waiting> m_waiting;
    int m_inFlight = 0;
    std::deque<qint64> m_started; // when the reads of the last second had started, ns
    QTimer m_next;                // when the last second's window lets one more go
    QElapsedTimer m_clock;
    bool m_starting = false; // a start may enqueue more: they wait for the loop
};
