#include "numberscan.h"

#include <QElapsedTimer>

#include "numbersite.h"
#include "readgate.h"
#include "sitejob.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {
// Reads of one scan asked for at once: as many as the gate lets go and two
// waiting, enough to keep it busy, few enough that a country chosen first
// takes effect at once.
constexpr int kAsked = ReadGate::kMaxInFlight + 2;

// base doubled (n - 1) times, at most cap.
qint64 doubled(int base, int n, int cap)
{
    qint64 ms = base;
    for (int i = 1; i < n && ms < cap; ++i)
        ms *= 2;
    return std::min<qint64>(ms, cap);
}

double jitter()
{
    return QRandomGenerator::global()->generateDouble();
}

} // namespace

int refusalPauseMs(const ScanPatience &patience, int retryAfterS, int refusalsInARow, double jitter)
{
    if (retryAfterS >= 0) {
        // As asked, and a little more, so that clients told alike do not come back alike.
        const qint64 asked = qint64(retryAfterS) * 1000;
        const qint64 bounded = std::clamp<qint64>(asked, patience.minPauseMs, patience.maxAskedPauseMs);
        return int(std::min<qint64>(bounded + qint64(bounded * 0.1 * jitter), patience.maxAskedPauseMs));
    }
    const qint64 base = doubled(patience.firstPauseMs, std::max(refusalsInARow, 1), patience.maxPauseMs);
    // Half of it for sure, the other half by chance.
    return int(std::max<qint64>(base / 2 + qint64(base / 2 * jitter), patience.minPauseMs));
}

int unreachableRetryMs(const ScanPatience &patience, int failuresInARow, qint64 unreachableMs, double jitter)
{
    if (unreachableMs >= patience.longOutageMs)
        return int(patience.longRetryMs * (0.75 + 0.25 * jitter));
    const qint64 base = doubled(patience.firstRetryMs, std::max(failuresInARow, 1), patience.maxRetryMs);
    return int(base + qint64(base / 3.0 * jitter));
}

bool isUnreachable(SiteError error)
{
    return error == SiteError::Connection || error == SiteError::Certificate || error == SiteError::Timeout;
}

NumberScan::NumberScan(MessageSource &site, SiteJobs &jobs, int gapMs, const ScanPatience &patience)
    : m_site(site)
    , m_jobs(jobs)
    , m_patience(patience)
    , m_gapMs(gapMs)
{
    // The system's, unless the program gives its own.
    setClock([] { return QDateTime::currentDateTime(); },
             [] {
                 static const QElapsedTimer started = [] {
                     QElapsedTimer t;
                     t.start();
                     return t;
                 }();
                 return started.elapsed();
             });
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
    // A scan that gives up starts afresh; one that never does keeps its
    // back-off across its starts, as the site's state goes on.
    if (m_patience.refusalsToStop > 0)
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
        if (m_patience.refusalsToStop > 0)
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
    m_tries.clear();
    m_pause.stop();
    m_gap.stop();
}

void NumberScan::resumeNow()
{
    if (!m_pause.isActive() || m_pauseAsked)
        return;
    m_pause.stop();
    m_gap.stop();
    emit resumed();
    resume();
}

int NumberScan::nextRetryMs() const
{
    return unreachableRetryMs(m_patience, m_unreachableInARow,
                              m_unreachableInARow > 0 ? m_steadyMs() - m_unreachableSinceMs : 0, jitter());
}

void NumberScan::setClock(std::function<QDateTime()> now, std::function<qint64()> steadyMs)
{
    m_now = std::move(now);
    m_steadyMs = std::move(steadyMs);
}

void NumberScan::pauseFor(int ms, bool asked, const SiteOutcome &why)
{
    holdWaiting();
    if (!m_pause.isActive() || m_pause.remainingTime() < ms) {
        m_pause.start(ms);
        m_pauseAsked = asked;
    }
    emit paused(m_now().addMSecs(m_pause.remainingTime()), why);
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
    const QString number = read->number();
    if (outcome.ok()) {
        m_refusalsInARow = 0;
        m_unreachableInARow = 0;
        m_tries.remove(number);
        emit numberRead(number, read->messages(), read->answeredAt());
    } else if (outcome.error == SiteError::Refused) {
        // The site asked us to stop or to slow down: the whole scan waits.
        ++m_refusalsInARow;
        if (m_patience.refusalsToStop > 0 && m_refusalsInARow >= m_patience.refusalsToStop) {
            cancel();
            emit stopped(outcome);
            return;
        }
        // "Too many" (429, 503) is read again after the wait; any other
        // refusal fails its number, and the scan waits all the same.
        const bool again = outcome.status == 429 || outcome.status == 503;
        const int asked = again ? outcome.retryAfterS : -1;
        pauseFor(refusalPauseMs(m_patience, asked, m_refusalsInARow, jitter()), asked >= 0, outcome);
        if (again)
            m_todo.push_front(number);
        else
            emit numberFailed(number, outcome);
        return;
    } else if (m_patience.retryUnreachable && isUnreachable(outcome.error)) {
        if (m_unreachableInARow++ == 0)
            m_unreachableSinceMs = m_steadyMs();
        pauseFor(nextRetryMs(), false, outcome);
        // Tried again first, unless it alone keeps failing: then the others go on.
        if (++m_tries[number] < m_patience.triesEach) {
            m_todo.push_front(number);
        } else {
            m_tries.remove(number);
            emit numberFailed(number, outcome);
        }
        return;
    } else {
        emit numberFailed(number, outcome);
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
