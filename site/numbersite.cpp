#include "numbersite.h"

#include "pageclient.h"
#include "sitejob.h"
#include "trace.h"
#include "urlqueue.h"

#include <QUrl>

QByteArray listingPageUrl(const QByteArray &baseUrl, int page)
{
    return baseUrl + "/dl/" + QByteArray::number(page) + ".html";
}

QByteArray messagePageUrl(const QByteArray &baseUrl, const QString &number)
{
    // The number is site text: one path segment, so "/", "?", "#" and "%" in it
    // cannot reach another resource. Sub-delimiters such as "+" stay literal.
    return baseUrl + "/message/" + QUrl::toPercentEncoding(number, "!$&'()*+,;=") + ".html";
}

namespace {

template <typename T, typename Parse>
Extracted<T> extractFrom(const PageResult &page, Parse parse)
{
    Extracted<T> out;
    if (page.ok) {
        out = parse(page.body, page.charset);
    } else {
        out.failure = page.failure;
        out.error = page.error;
    }
    out.url = page.requestedUrl;
    return out;
}

} // namespace

void startListing(PageClient &client, const QByteArray &url)
{
    trace(kTracePageRequest, {QString::fromUtf8(url)});
    client.start(url);
}

PageResult finishPage(PageClient &client)
{
    PageResult page = client.finish();
    if (page.finalUrl != page.requestedUrl)
        trace(kTraceRedirected, {QString::fromUtf8(page.requestedUrl), QString::fromUtf8(page.finalUrl)});
    return page;
}

Extracted<NumberEntry> listingFrom(const PageResult &page)
{
    return extractFrom<NumberEntry>(page, parseListing);
}

Extracted<NumberEntry> get_listing(PageClient &client, const QByteArray &url)
{
    startListing(client, url);
    return listingFrom(finishPage(client));
}

Extracted<MessageEntry> get_content(PageClient &client, const QByteArray &url)
{
    trace(kTraceMessageRequest, {QString::fromUtf8(url)});
    client.start(url);
    return extractFrom<MessageEntry>(finishPage(client), parseMessages);
}

NumberSite::NumberSite(const SiteConfig &config)
    : m_config(config)
{
}

NumberSite::~NumberSite() = default;

void NumberSite::queueListingPages(UrlQueue &queue, int pages) const
{
    for (int page = 0; page < pages; ++page)
        queue.put(listingPageUrl(m_config.baseUrl, page));
}

DirectFetch *NumberSite::directFetch(int pages, QObject *parent)
{
    return new DirectFetch(*this, pages, parent);
}

MessageRead *NumberSite::messageRead(const QString &number, QObject *parent)
{
    return new MessageRead(*this, number, parent);
}

std::unique_ptr<PageClient> NumberSite::lendClient()
{
    {
        std::lock_guard<std::mutex> lock(m_idleMutex);
        if (m_idle)
            return std::move(m_idle);
    }
    return std::make_unique<PageClient>(m_config);
}

void NumberSite::takeBack(std::unique_ptr<PageClient> client)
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
