#pragma once

#include "extract.h"
#include "siteconfig.h"

#include <memory>
#include <mutex>

class QObject;
class DirectFetch;
class MessageRead;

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
    // Jobs not yet started; this object must outlive them.
    DirectFetch *directFetch(int pages, QObject *parent);
    MessageRead *messageRead(const QString &number, QObject *parent);

    // For jobs, from any thread: a client, with the idle connection when there
    // is one, and its return once the job is done with it.
    std::unique_ptr<PageClient> lendClient();
    void takeBack(std::unique_ptr<PageClient> client);

private:
    const SiteConfig m_config;
    std::mutex m_idleMutex;
    std::unique_ptr<PageClient> m_idle;
};
