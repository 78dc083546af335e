#pragma once

#include "clientpool.h"
#include "siteconfig.h"

class QObject;
class DirectFetch;
class MessageRead;
class UrlQueue;

// What the window asks of the site: it starts a job, and the job hands back
// values and one ending (see sitejob.h). Jobs that run one after another share
// one kept-alive connection.
class NumberSite
{
public:
    explicit NumberSite(const SiteConfig &config = SiteConfig::builtIn());
    ~NumberSite();
    NumberSite(const NumberSite &) = delete;
    NumberSite &operator=(const NumberSite &) = delete;

    const SiteConfig &config() const { return m_config; }

    // Puts the addresses of listing pages 0 to pages - 1 into the queue, in order.
    void queueListingPages(UrlQueue &queue, int pages) const;
    // Jobs not yet started (SiteJobs starts and owns them); they borrow this
    // object's connection, so it must outlive them.
    DirectFetch *directFetch(int pages);
    MessageRead *messageRead(const QString &number);

private:
    const SiteConfig m_config;
    ClientPool m_pool;
};
