/*
 * Lends page clients and keeps at most one idle between uses, guarded by m_idleMutex together with
 * the config for new ones. setConfig() and dropIdle() only mark the idle client stale; the next
 * lend() closes it on the borrowing thread.
 */
#include "clientpool.h"

#include "pageclient.h"

ClientPool::ClientPool(const SiteConfig &config)
    : m_config(config)
{
}

ClientPool::~ClientPool() = default;

std::unique_ptr<PageClient> ClientPool::lend()
{
    // Moved out under the lock but closed after it, so other threads don't wait for that.
    std::unique_ptr<PageClient> stale;
    {
        std::lock_guard<std::mutex> lock(m_idleMutex);
        if (m_idle && !m_idleStale)
            return std::move(m_idle);
        stale = std::move(m_idle);
        m_idleStale = false;
    }
    stale.reset();
    SiteConfig config;
    {
        std::lock_guard<std::mutex> lock(m_idleMutex);
        config = m_config;
    }
    return std::make_unique<PageClient>(config);
}

void ClientPool::setConfig(const SiteConfig &config)
{
    std::lock_guard<std::mutex> lock(m_idleMutex);
    m_config = config;
    m_idleStale = m_idle != nullptr;
}

void ClientPool::dropIdle()
{
    std::lock_guard<std::mutex> lock(m_idleMutex);
    m_idleStale = m_idle != nullptr;
}

void ClientPool::takeBack(std::unique_ptr<PageClient> client)
{
    {
        std::lock_guard<std::mutex> lock(m_idleMutex);
        // A client lent before setConfig() changed the profile is not kept. client must not be
        // null.
        if (!m_idle && client->config().profile == m_config.profile) {
            m_idle = std::move(client);
            m_idleStale = false;
            return;
        }
    }
    // One idle connection is enough; this one closes on the returning thread.
    client.reset();
}
