#pragma once

#include "siteconfig.h"

#include <memory>
#include <mutex>

class PageClient;

// The kept-alive connection that jobs running one after another share: a job
// borrows it and gives it back when done. From any thread.
class ClientPool
{
public:
    explicit ClientPool(const SiteConfig &config);
    ~ClientPool();
    ClientPool(const ClientPool &) = delete;
    ClientPool &operator=(const ClientPool &) = delete;

    // The idle client when there is one, else a new one.
    std::unique_ptr<PageClient> lend();
    void takeBack(std::unique_ptr<PageClient> client);
    // The idle connection may be dead (the computer slept, the network
    // changed): the next lend opens a new one, and closes the old one on its
    // own thread.
    void dropIdle();
    // Clients lent from now on read the site so; the idle one goes.
    void setConfig(const SiteConfig &config);

private:
    SiteConfig m_config; // under m_idleMutex
    std::mutex m_idleMutex;
    std::unique_ptr<PageClient> m_idle;
    bool m_idleStale = false;
};
