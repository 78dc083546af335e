#pragma once

#include <QByteArray>
#include <QMutex>
#include <QQueue>
#include <QWaitCondition>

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
    int capacity() const { return m_capacity; }

private:
    const int m_capacity;
    mutable QMutex m_mutex;
    QWaitCondition m_notFull;
    QQueue<QByteArray> m_items;
};
