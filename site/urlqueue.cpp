/*
 * Guards a bounded queue with one mutex: adding sleeps on a condition variable while it is full,
 * and taking or clearing makes room and wakes sleepers.
 */
#include "urlqueue.h"

UrlQueue::UrlQueue(int capacity)
    : m_capacity(capacity)
{
}

void UrlQueue::put(const QByteArray &url)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_notFull.wait(lock, [this] { return int(m_items.size()) < m_capacity; });
    m_items.push_back(url);
}

bool UrlQueue::tryTake(QByteArray *url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_items.empty())
        return false;
    *url = std::move(m_items.front());
    m_items.pop_front();
    m_notFull.notify_one();
    return true;
}

void UrlQueue::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
    // Clearing can free many places, so all waiting writers are woken, not one.
    m_notFull.notify_all();
}

int UrlQueue::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_items.size());
}
