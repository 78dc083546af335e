#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>

// First-in first-out queue of page addresses, safe for several threads.
// put() waits while the queue is full.
class UrlQueue
{
public:
    explicit UrlQueue(int capacity = 1000);

    void put(const QByteArray &url);
    bool tryTake(QByteArray *url);
    void clear();
    int size() const;

private:
    const int m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::deque<QByteArray> m_items;
};
