#include "numberscan.h"

#include <QElapsedTimer>

#include "numberkey.h"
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
}

NumberScan::~NumberScan()
{
    cancel();
}

NumberScan::Site &NumberScan::site(const QString &id)
{
    std::unique_ptr<Site> &site = m_sites[id];
    if (!site) {
        site = std::make_unique<Site>();
        site->pause.setSingleShot(true);
        connect(&site->pause, &QTimer::timeout, this, [this] {
            emit resumed();
            resume();
        });
    }
    return *site;
}

bool NumberScan::isPaused() const
{
    return std::any_of(m_sites.begin(), m_sites.end(), [](const auto &s) { return s.second->pause.isActive(); });
}

int NumberScan::pauseRemainingMs() const
{
    int longest = 0;
    for (const auto &[id, site] : m_sites)
        if (site->pause.isActive())
            longest = std::max(longest, site->pause.remainingTime());
    return longest;
}

bool NumberScan::isPausedBySite() const
{
    return std::any_of(m_sites.begin(), m_sites.end(),
                       [](const auto &s) { return s.second->pause.isActive() && s.second->pauseAsked; });
}

const NumberScan::Site *NumberScan::furthestOutOfReach() const
{
    const Site *furthest = nullptr;
    for (const auto &[id, site] : m_sites)
        if (!furthest || site->unreachableInARow > furthest->unreachableInARow)
            furthest = site.get();
    return furthest;
}

int NumberScan::unreachableInARow() const
{
    const Site *site = furthestOutOfReach();
    return site ? site->unreachableInARow : 0;
}

void NumberScan::start(const QStringList &numbers)
{
    cancel();
    m_todo.assign(numbers.begin(), numbers.end());
    // A scan that gives up starts afresh; one that never does keeps its
    // back-off across its starts, as the site's state goes on.
    if (m_patience.refusalsToStop > 0)
        for (auto &[id, site] : m_sites)
            site->refusalsInARow = 0;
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
            for (auto &[id, site] : m_sites)
                site->refusalsInARow = 0;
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
    for (auto &[id, site] : m_sites)
        site->pause.stop();
    m_gap.stop();
}

void NumberScan::resumeNow()
{
    bool resumed = false;
    for (auto &[id, site] : m_sites) {
        if (site->pause.isActive() && !site->pauseAsked) {
            site->pause.stop();
            resumed = true;
        }
    }
    if (!resumed)
        return;
    m_gap.stop();
    emit this->resumed();
    resume();
}

int NumberScan::nextRetryMs() const
{
    const Site *site = furthestOutOfReach();
    const int inARow = site ? site->unreachableInARow : 0;
    return unreachableRetryMs(m_patience, inARow, inARow > 0 ? m_steadyMs() - site->unreachableSinceMs : 0, jitter());
}

void NumberScan::setClock(std::function<QDateTime()> now, std::function<qint64()> steadyMs)
{
    m_now = std::move(now);
    m_steadyMs = std::move(steadyMs);
}

void NumberScan::pauseFor(const QString &id, int ms, bool asked, const SiteOutcome &why)
{
    holdWaiting(id);
    Site &site = this->site(id);
    if (!site.pause.isActive() || site.pause.remainingTime() < ms) {
        site.pause.start(ms);
        site.pauseAsked = asked;
    }
    emit paused(m_now().addMSecs(site.pause.remainingTime()), why, id);
}

void NumberScan::resume()
{
    // Each site's reads up to the gate's fill, the paused sites' left in
    // their place.
    const int asked = m_gapMs > 0 ? 1 : kAsked;
    QHash<QString, int> out;
    for (const QPointer<MessageRead> &read : m_reads)
        if (read)
            ++out[m_gapMs > 0 ? QString() : siteOf(read->number())];
    for (auto it = m_todo.begin(); m_running && !m_gap.isActive() && it != m_todo.end();) {
        const QString id = siteOf(*it);
        const QString counted = m_gapMs > 0 ? QString() : id;
        const auto held = m_sites.find(id);
        if ((held != m_sites.end() && held->second->pause.isActive()) || out.value(counted) >= asked) {
            if (m_gapMs > 0 && out.value(counted) >= asked)
                break;
            ++it;
            continue;
        }
        const QString number = *it;
        it = m_todo.erase(it);
        ++out[counted];
        MessageRead *read = m_jobs.start(m_site.messageRead(number, ReadPriority::Background));
        m_reads.emplace_back(read);
        connect(read, &SiteJob::ended, this, [this, read](const SiteOutcome &outcome) { ended(read, outcome); });
    }
    checkFinished();
}

void NumberScan::holdWaiting(const QString &id)
{
    // Those not yet let through go back, in their order, ahead of the rest.
    for (auto it = m_reads.rbegin(); it != m_reads.rend(); ++it) {
        if (*it && (*it)->isWaiting() && siteOf((*it)->number()) == id) {
            m_todo.push_front((*it)->number());
            (*it)->cancel();
            *it = nullptr;
        }
    }
    m_reads.erase(std::remove_if(m_reads.begin(), m_reads.end(), [](const auto &read) { return read.isNull(); }),
                  m_reads.end());
}

void NumberScan::dropSite(const QString &id, const SiteOutcome &why)
{
    QStringList failed;
    for (QPointer<MessageRead> &read : m_reads) {
        if (read && siteOf(read->number()) == id) {
            failed << read->number();
            read->cancel();
            read = nullptr;
        }
    }
    m_reads.erase(std::remove_if(m_reads.begin(), m_reads.end(), [](const auto &read) { return read.isNull(); }),
                  m_reads.end());
    for (auto it = m_todo.begin(); it != m_todo.end();) {
        if (siteOf(*it) == id) {
            failed << *it;
            it = m_todo.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString &number : failed) {
        m_tries.remove(number);
        emit numberFailed(number, why);
    }
}

void NumberScan::ended(MessageRead *read, const SiteOutcome &outcome)
{
    m_reads.erase(std::remove(m_reads.begin(), m_reads.end(), read), m_reads.end());
    // From the answer on: the site sees the requests at least that far apart.
    if (m_gapMs > 0)
        m_gap.start(m_gapMs);
    const QString number = read->number();
    const QString id = siteOf(number);
    Site &site = this->site(id);
    if (outcome.ok()) {
        site.refusalsInARow = 0;
        site.unreachableInARow = 0;
        m_tries.remove(number);
        emit numberRead(number, read->messages(), read->answeredAt());
    } else if (outcome.error == SiteError::Refused) {
        // The site asked us to stop or to slow down: its reads wait.
        ++site.refusalsInARow;
        if (m_patience.refusalsToStop > 0 && site.refusalsInARow >= m_patience.refusalsToStop) {
            const bool others
                = std::any_of(m_todo.begin(), m_todo.end(), [&](const QString &n) { return siteOf(n) != id; })
                || std::any_of(m_reads.begin(), m_reads.end(),
                               [&](const QPointer<MessageRead> &r) { return r && siteOf(r->number()) != id; });
            if (!others) {
                cancel();
                emit stopped(outcome);
                return;
            }
            // That site's part stops; the others go on.
            emit numberFailed(number, outcome);
            dropSite(id, outcome);
            resume();
            return;
        }
        // "Too many" (429, 503) is read again after the wait; any other
        // refusal fails its number, and the site's reads wait all the same.
        const bool again = outcome.status == 429 || outcome.status == 503;
        const int asked = again ? outcome.retryAfterS : -1;
        pauseFor(id, refusalPauseMs(m_patience, asked, site.refusalsInARow, jitter()), asked >= 0, outcome);
        if (again)
            m_todo.push_front(number);
        else
            emit numberFailed(number, outcome);
        resume();
        return;
    } else if (m_patience.retryUnreachable && isUnreachable(outcome.error)) {
        if (site.unreachableInARow++ == 0)
            site.unreachableSinceMs = m_steadyMs();
        pauseFor(
            id,
            unreachableRetryMs(m_patience, site.unreachableInARow, m_steadyMs() - site.unreachableSinceMs, jitter()),
            false, outcome);
        // Tried again first, unless it alone keeps failing: then the others go on.
        if (++m_tries[number] < m_patience.triesEach) {
            m_todo.push_front(number);
        } else {
            m_tries.remove(number);
            emit numberFailed(number, outcome);
        }
        resume();
        return;
    } else {
        emit numberFailed(number, outcome);
    }
    resume();
}

void NumberScan::checkFinished()
{
    if (m_running && m_todo.empty() && m_reads.empty() && !isPaused()) {
        m_running = false;
        emit finished();
    }
}
