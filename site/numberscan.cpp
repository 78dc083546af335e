#include "numberscan.h"

#include "numbersite.h"
#include "readgate.h"
#include "sitejob.h"

#include <algorithm>

namespace {
// Reads of one scan asked for at once: as many as the gate lets go and two
// waiting, enough to keep it busy, few enough that a country chosen first
// takes effect at once.
constexpr int kAsked = ReadGate::kMaxInFlight + 2;
} // namespace

NumberScan::NumberScan(NumberSite &site, SiteJobs &jobs, int gapMs)
    : m_site(site)
    , m_jobs(jobs)
    , m_gapMs(gapMs)
{
    m_gap.setSingleShot(true);
    // A coarse timer may fire 5 % early: the gap is a promise to the site.
    m_gap.setTimerType(Qt::PreciseTimer);
    connect(&m_gap, &QTimer::timeout, this, &NumberScan::resume);
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        emit resumed();
        resume();
    });
}

NumberScan::~NumberScan()
{
    cancel();
}

void NumberScan::start(const QStringList &numbers)
{
    cancel();
    m_todo.assign(numbers.begin(), numbers.end());
    m_refusalsInARow = 0;
    m_running = true;
    resume();
}

void NumberScan::putFirst(const QStringList &numbers)
{
    std::stable_partition(m_todo.begin(), m_todo.end(),
                          [&numbers](const QString &number) { return numbers.contains(number); });
}

void NumberScan::append(const QStringList &numbers)
{
    m_todo.insert(m_todo.end(), numbers.begin(), numbers.end());
    if (!m_running) {
        m_refusalsInARow = 0;
        m_running = true;
    }
    resume();
}

void NumberScan::remove(const QString &number)
{
    m_todo.erase(std::remove(m_todo.begin(), m_todo.end(), number), m_todo.end());
    for (QPointer<MessageRead> &read : m_reads) {
        if (read && read->isWaiting() && read->number() == number) {
            read->cancel();
            read = nullptr;
        }
    }
    m_reads.erase(std::remove_if(m_reads.begin(), m_reads.end(), [](const auto &read) { return read.isNull(); }),
                  m_reads.end());
    checkFinished();
}

void NumberScan::cancel()
{
    m_running = false;
    for (const QPointer<MessageRead> &read : m_reads)
        if (read)
            read->cancel();
    m_reads.clear();
    m_todo.clear();
    m_pause.stop();
    m_gap.stop();
}

void NumberScan::resume()
{
    const int asked = m_gapMs > 0 ? 1 : kAsked;
    while (m_running && !m_pause.isActive() && !m_gap.isActive() && int(m_reads.size()) < asked && !m_todo.empty()) {
        const QString number = m_todo.front();
        m_todo.pop_front();
        MessageRead *read = m_jobs.start(m_site.messageRead(number, ReadPriority::Background));
        m_reads.emplace_back(read);
        connect(read, &SiteJob::ended, this, [this, read](const SiteOutcome &outcome) { ended(read, outcome); });
    }
    checkFinished();
}

void NumberScan::holdWaiting()
{
    // Those not yet let through go back, in their order, ahead of the rest.
    for (auto it = m_reads.rbegin(); it != m_reads.rend(); ++it) {
        if (*it && (*it)->isWaiting()) {
            m_todo.push_front((*it)->number());
            (*it)->cancel();
            *it = nullptr;
        }
    }
    m_reads.erase(std::remove_if(m_reads.begin(), m_reads.end(), [](const auto &read) { return read.isNull(); }),
                  m_reads.end());
}

void NumberScan::ended(MessageRead *read, const SiteOutcome &outcome)
{
    m_reads.erase(std::remove(m_reads.begin(), m_reads.end(), read), m_reads.end());
    // From the answer on: the site sees the requests at least that far apart.
    if (m_gapMs > 0)
        m_gap.start(m_gapMs);
    if (outcome.ok()) {
        m_refusalsInARow = 0;
        emit numberRead(read->number(), read->messages(), read->answeredAt());
    } else if (outcome.error == SiteError::Refused) {
        // The site asked us to stop or to slow down: the whole scan waits.
        if (++m_refusalsInARow >= kRefusalsToStop) {
            cancel();
            emit stopped(outcome);
            return;
        }
        // "Too many" (429, 503) is read again after the wait; any other
        // refusal fails its number, and the scan waits all the same.
        holdWaiting();
        const bool again = outcome.status == 429 || outcome.status == 503;
        if (again)
            m_todo.push_front(read->number());
        else
            emit numberFailed(read->number(), outcome);
        const int asked = again ? outcome.retryAfterS : -1;
        const int seconds = asked < 0 ? kDefaultPauseS : std::min(asked, kMaxPauseS);
        if (!m_pause.isActive() || m_pause.remainingTime() < seconds * 1000)
            m_pause.start(seconds * 1000);
        emit paused(QDateTime::currentDateTime().addMSecs(m_pause.remainingTime()), outcome);
        return;
    } else {
        emit numberFailed(read->number(), outcome);
    }
    resume();
}

void NumberScan::checkFinished()
{
    if (m_running && m_todo.empty() && m_reads.empty() && !m_pause.isActive()) {
        m_running = false;
        emit finished();
    }
}
