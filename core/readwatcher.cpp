#include "readwatcher.h"

#include "numbersite.h"
#include "sitejob.h"

ReadWatcher::ReadWatcher(MessageSource &site, SiteJobs &jobs, const QString &number, int refreshMs)
    : m_site(site)
    , m_jobs(jobs)
    , m_number(number)
    , m_refreshMs(refreshMs)
{
    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, &ReadWatcher::refresh);
}

ReadWatcher::~ReadWatcher()
{
    stop();
}

int ReadWatcher::refreshDelay(int failuresInARow, int refreshMs)
{
    static constexpr int kFactors[] = {1, 2, 4, 8};
    if (failuresInARow < 0)
        failuresInARow = 0;
    // With refreshMs 5000, three failures give 40000 ms, and the fourth and every later one 60000.
    return refreshMs * (failuresInARow < 4 ? kFactors[failuresInARow] : 12);
}

void ReadWatcher::start()
{
    if (!m_read && !m_refresh.isActive())
        m_refresh.start(m_refreshMs);
}

void ReadWatcher::stop()
{
    m_refresh.stop();
    if (m_read) {
        m_read->cancel();
        m_read = nullptr;
    }
}

int ReadWatcher::nextRefreshMs() const
{
    return m_refresh.isActive() ? m_refresh.interval() : -1;
}

void ReadWatcher::refresh()
{
    // Someone is looking at this number: ahead of a scan's reads.
    m_read = m_jobs.start(m_site.messageRead(m_number, ReadPriority::Urgent));
    // The signal carries only the outcome, so the messages and the answer time are taken from the
    // job itself.
    connect(m_read, &SiteJob::ended, this, [this, read = m_read.data()](const SiteOutcome &outcome) {
        ended(read->messages(), outcome, read->answeredAt());
    });
}

void ReadWatcher::ended(const QList<MessageEntry> &messages, const SiteOutcome &outcome, const QDateTime &answeredUtc)
{
    m_read = nullptr;
    m_failures = outcome.ok() ? 0 : m_failures + 1;
    // The next read starts this long after this one ended.
    const int delay = refreshDelay(m_failures, m_refreshMs);
    // Armed before the signals go out, so that a slot calling stop() ends this wait and
    // nextRefreshMs() already tells it.
    m_refresh.start(delay);
    if (outcome.ok())
        emit read(messages, answeredUtc);
    else
        emit failed(outcome, delay);
}
