/*
 * Builds jobs from one stored configuration without starting them. Direct fetches and message
 * reads get a pointer to the same pool, and message reads also share the gate; a collection gets
 * just the queue and the configuration.
 */
#include "numbersite.h"

#include "sitejob.h"
#include "siterequests.h"
#include "thread_html.h"
#include "urlqueue.h"

NumberSite::NumberSite(const SiteConfig &config)
    : m_config(config)
    , m_pool(config)
{
}

NumberSite::~NumberSite() = default;

void NumberSite::queueListingPages(UrlQueue &queue, int pages) const
{
    // With pages at 0 or below, nothing is queued.
    for (int page = 0; page < pages; ++page)
        queue.put(listingPageUrl(m_config.baseUrl, page));
}

std::unique_ptr<DirectFetch> NumberSite::directFetch(int pages)
{
    return std::make_unique<DirectFetch>(m_config, &m_pool, pages);
}

std::unique_ptr<MessageRead> NumberSite::messageRead(const QString &number, ReadPriority priority)
{
    return std::unique_ptr<MessageRead>(
        new MessageRead(m_config, &m_pool, number, m_gate, priority == ReadPriority::Urgent));
}

std::unique_ptr<thread_html> NumberSite::collection(UrlQueue &queue) const
{
    return std::make_unique<thread_html>(queue, m_config);
}
