#include "clientpool.h"

#include "pageclient.h"

ClientPool::ClientPool(const SiteConfig &config)
    : m_config(config)
{
}

ClientPool::~ClientPool() = default;

std::unique_ptr<PageClient> ClientPool::lend()
{
    {
        std::lock_guard<std::mutex> lock(m_idleMutex);
        if (m_idle)
            return std::move(m_idle);
    }
    return std::make_unique<PageClient>(m_config);
}

void ClientPool::takeBack(std::unique_ptr<PageClient> client)
{
    {
        std::lock_guard<std::mutex> lock(m_idleMutex);
        if (!m_idle) {
            m_idle = std::move(client);
            return;
        }
    }
    // One idle connection is enough; this one closes on the returning thread.
    client.reset();
}
