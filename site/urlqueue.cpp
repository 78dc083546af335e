#include "urlqueue.h"

UrlQueue::UrlQueue(int capacity)
    : m_capacity(capacity)
{
}

void UrlQueue::put(const QByteArray &url)
{
    QMutexLocker lock(&m_mutex);
    while (m_items.size() >= m_capacity)
        m_notFull.wait(&m_mutex);
    m_items.enqueue(url);
}

bool UrlQueue::tryTake(QByteArray *url)
{
    QMutexLocker lock(&m_mutex);
    if (m_items.isEmpty())
        return false;
    *url = m_items.dequeue();
    m_notFull.wakeOne();
    return true;
}

void UrlQueue::clear()
{
    QMutexLocker lock(&m_mutex);
    m_items.clear();
    m_notFull.wakeAll();
}

int UrlQueue::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_items.size();
}
