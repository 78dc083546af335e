#include "sitejob.h"

#include "handoff.h"
#include "numbersite.h"
#include "pageclient.h"

SiteJob::SiteJob(const SiteConfig &config, NumberSite *lender, QObject *parent)
    : QThread(parent)
    , config(config)
    , m_lender(lender)
    , m_handOff(new HandOff(this))
{
}

SiteJob::~SiteJob()
{
    stop();
}

void SiteJob::stop()
{
    cancel();
    wait();
}

void SiteJob::cancel()
{
    m_cancel = true;
    requestInterruption();
}

std::unique_ptr<PageClient> SiteJob::takeClient()
{
    std::unique_ptr<PageClient> client = m_lender ? m_lender->lendClient() : std::make_unique<PageClient>(config);
    client->watchCancelFlag(&m_cancel);
    return client;
}

void SiteJob::releaseClient(std::unique_ptr<PageClient> client)
{
    client->watchCancelFlag(nullptr);
    if (m_lender)
        m_lender->takeBack(std::move(client));
}

void SiteJob::handOver(std::function<void()> call)
{
    m_handOff->post([this, call = std::move(call)] {
        if (!isCancelled())
            call();
    });
}

DirectFetch::DirectFetch(NumberSite &site, int pages, QObject *parent)
    : SiteJob(site.config(), &site, parent)
    , m_pages(pages)
{
}

DirectFetch::~DirectFetch()
{
    stop();
}

void DirectFetch::run()
{
    std::unique_ptr<PageClient> client = takeClient();
    SiteOutcome outcome;
    for (int page = 0; page < m_pages; ++page) {
        const Extracted<NumberEntry> result = get_listing(*client, listingPageUrl(config.baseUrl, page));
        if (!result.ok) {
            outcome = result.outcome();
            break;
        }
        handOver([this, page, entries = result.entries] { emit pageRead(page, entries); });
    }
    releaseClient(std::move(client));
    handOver([this, outcome] { emit ended(outcome); });
}

MessageRead::MessageRead(NumberSite &site, const QString &number, QObject *parent)
    : SiteJob(site.config(), &site, parent)
    , m_number(number)
{
}

MessageRead::~MessageRead()
{
    stop();
}

void MessageRead::run()
{
    std::unique_ptr<PageClient> client = takeClient();
    const Extracted<MessageEntry> result = get_content(*client, messagePageUrl(config.baseUrl, m_number));
    releaseClient(std::move(client));
    handOver([this, result] {
        if (result.ok)
            emit messagesRead(m_number, result.entries);
        emit ended(result.outcome());
    });
}
