#include "sitejob.h"

#include "handoff.h"
#include "numbersite.h"
#include "pageclient.h"

#include <QElapsedTimer>

SiteJob::SiteJob(const SiteConfig &config, NumberSite *lender, QObject *parent)
    : QThread(parent)
    , config(config)
    , m_lender(lender)
    , m_handOff(new HandOff(this))
{
    connect(this, &SiteJob::ended, this, [this] {
        m_endDelivered = true;
        deleteIfDone();
    });
    connect(this, &QThread::finished, this, [this] {
        m_threadFinished = true;
        deleteIfDone();
    });
    m_continue.setSingleShot(true);
    m_continue.setInterval(0);
    connect(&m_continue, &QTimer::timeout, this, &SiteJob::runArrived);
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

void SiteJob::deleteWhenDone()
{
    m_deleteWhenDone = true;
    deleteIfDone();
}

void SiteJob::deleteIfDone()
{
    if (m_deleteWhenDone && m_threadFinished && (m_endDelivered || isCancelled()))
        deleteLater();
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
        m_arrived.push_back(std::move(call));
        // Run in an event of its own: Qt delivers in one go all the events
        // that were waiting, so what a burst brings is only collected here.
        if (!m_runQueued)
            queueRun();
    });
}

void SiteJob::queueRun()
{
    m_runQueued = true;
    m_handOff->post([this] { runArrived(); });
}

void SiteJob::runArrived()
{
    m_runQueued = false;
    QElapsedTimer slice;
    slice.start();
    while (!m_arrived.empty() && !isCancelled()) {
        if (slice.nsecsElapsed() >= kSliceMs * 1000000) {
            // The rest once the window has painted and taken its input: a
            // zero timer waits for the events that are pending, where a
            // posted event would run in the same pass as the paint.
            m_runQueued = true;
            m_continue.start();
            return;
        }
        const std::function<void()> call = std::move(m_arrived.front());
        m_arrived.pop_front();
        call();
    }
    if (isCancelled())
        m_arrived.clear();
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
        for (const NumberEntry &entry : result.entries)
            handOver([this, entry] { emit entryRead(entry); });
        handOver([this, page] { emit pageRead(page); });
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
        if (result.ok) {
            m_messages = result.entries;
            emit messagesRead(m_number, result.entries);
        }
        emit ended(result.outcome());
    });
}
