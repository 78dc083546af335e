/*
 * Starts the site's jobs and passes their results on as signals. A collection and a direct fetch
 * send their rows, and also their end, through m_rows under the job's id, which keeps the two
 * apart. A message read has no rows and reports directly. Each kind of job is refused while one of
 * its own is running.
 */
#include "numberfetcher.h"

#include "thread_html.h"
#include "urlqueue.h"

NumberFetcher::NumberFetcher(UrlQueue &qurl, const SiteConfig &config, std::function<void(const NumberEntry &)> addRow)
    : m_qurl(qurl)
    , m_site(config)
    , m_rows(std::move(addRow))
{
}

NumberFetcher::~NumberFetcher() = default;

thread_html *NumberFetcher::collect(int pages)
{
    // The queue is the worker's alone while it runs.
    if (isCollecting())
        return nullptr;
    // The pages are queued before the worker starts, so it finds its work waiting.
    m_site.queueListingPages(m_qurl, pages);
    thread_html *worker = m_jobs.start(m_site.collection(m_qurl));
    const quint64 id = worker->id();
    m_collection = id;
    connect(worker, &thread_html::signal, this, [this, id](const NumberEntry &entry) { m_rows.add(entry, id); });
    connect(worker, &thread_html::pageDone, this,
            [this, id](int pages) { m_rows.then([this, pages] { emit progress(pages); }, id); });
    connect(worker, &SiteJob::ended, this, [this, id](const SiteOutcome &outcome) {
        m_rows.then(
            [this, outcome] {
                // Cleared before the signal, so whoever handles the end already sees the
                // collection as over.
                m_collection = 0;
                emit collectionEnded(outcome);
            },
            id);
    });
    return worker;
}

void NumberFetcher::fetchPages(int pages)
{
    if (isFetching())
        return;
    DirectFetch *fetch = m_jobs.start(m_site.directFetch(pages));
    const quint64 id = fetch->id();
    // The id is kept beside the job because endFetch() needs it to drop the rows even when there
    // is no job left to cancel.
    m_fetch = {id, fetch};
    connect(fetch, &DirectFetch::entryRead, this, [this, id](const NumberEntry &entry) { m_rows.add(entry, id); });
    connect(fetch, &SiteJob::ended, this, [this, id](const SiteOutcome &outcome) {
        m_rows.then(
            [this, outcome] {
                m_fetch = {};
                emit fetchEnded(outcome);
            },
            id);
    });
}

void NumberFetcher::endFetch()
{
    if (!isFetching())
        return;
    if (m_fetch.job)
        m_fetch.job->cancel();
    // Names this fetch alone, so rows of a collection running beside it are not dropped.
    m_rows.drop(m_fetch.id);
    m_fetch = {};
}

void NumberFetcher::read(const QString &number)
{
    if (isReading())
        return;
    m_reading = true;
    // The user waits for it: ahead of a scan's reads.
    MessageRead *read = m_jobs.start(m_site.messageRead(number, ReadPriority::Urgent));
    connect(read, &SiteJob::ended, this, [this, read](const SiteOutcome &outcome) {
        // Reset before the signal, so a slot that asks for the next number finds no read marked as
        // running.
        m_reading = false;
        emit messagesRead(read->number(), read->messages(), outcome, read->answeredAt());
    });
}

void NumberFetcher::cancelAll()
{
    // Jobs are cancelled before the rows are cleared, so a row or an end that cancelling adds to
    // m_rows is cleared with the rest.
    m_jobs.cancelAll();
    m_rows.clear();
    m_collection = 0;
    m_fetch = {};
    m_reading = false;
}
