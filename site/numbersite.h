#pragma once

#include "extract.h"
#include "siteconfig.h"

#include <memory>

class PageClient;
class UrlQueue;
struct PageResult;

QByteArray listingPageUrl(const QByteArray &baseUrl, int page);
QByteArray messagePageUrl(const QByteArray &baseUrl, const QString &number);

// Request plus extraction; a failed request fails the whole page. Each request
// is traced.
Extracted<NumberEntry> get_listing(PageClient &client, const QByteArray &url);
Extracted<MessageEntry> get_content(PageClient &client, const QByteArray &url);

// get_listing() in steps, so that the next page can be asked for while this
// one is parsed: start the request, finish it, extract from the response.
void startListing(PageClient &client, const QByteArray &url);
PageResult finishPage(PageClient &client);
Extracted<NumberEntry> listingFrom(const PageResult &page);

// What the window asks of the site: a request goes in, a result value comes
// out. Requests run on the calling thread and share one connection; one
// object serves one thread.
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
    Extracted<NumberEntry> listingPage(int page);
    Extracted<MessageEntry> messages(const QString &number);

private:
    PageClient &client();

    const SiteConfig m_config;
    std::unique_ptr<PageClient> m_client;
};
