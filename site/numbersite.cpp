#include "numbersite.h"

#include "sitejob.h"
#include "siterequests.h"
#include "urlqueue.h"

NumberSite::NumberSite(const SiteConfig &config)
    : m_config(config)
    , m_pool(config)
{
}

NumberSite::~NumberSite() = default;

void NumberSite::queueListingPages(UrlQueue &queue, int pages) const
{
    for (int page = 0; page < pages; ++page)
        queue.put(listingPageUrl(m_config.baseUrl, page));
}

DirectFetch *NumberSite::directFetch(int pages)
{
    return new DirectFetch(m_config, &m_pool, pages);
}

MessageRead *NumberSite::messageRead(const QString &number)
{
    return new MessageRead(m_config, &m_pool, number);
}
