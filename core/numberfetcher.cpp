/*
 * Reads number listings from every enabled site at once, one job per site, and hands the rows on
 * in the order of the sites. A job's rows and its ending pass first through InSiteOrder, which
 * holds back the steps of later sites, then through m_rows under the job's id, so one job's share
 * can be dropped alone. A job's last step notes the site's outcome, lets the next site through and
 * counts the job out. The last job out emits the ending with all failures joined. Collections and
 * direct fetches keep separate state and order, but share m_rows and m_jobs.
 */
#include "numberfetcher.h"

#include "numberkey.h"
#include "siterequests.h"
#include "thread_html.h"
#include "trace.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

#include <memory>

namespace {

NumberEntry ofSite(NumberEntry entry, const QString &id)
{
    entry.手机号 = numberKey(id, entry.手机号);
    return entry;
}

const SiteOutcome kNoSite{SiteError::Missing, QStringLiteral("没有要读的网站：在“网站”窗口里启用一个"), {}};

} // namespace

// With an empty order run() holds nothing back.
void NumberFetcher::InSiteOrder::reset(std::vector<quint64> jobs)
{
    m_order = std::move(jobs);
    m_front = 0;
    m_held.clear();
    m_ended.clear();
}

// Runs the step now if the job is at the front, has ended, or the order is used up; otherwise
// keeps it. With order 7, 8, 9 a step of 8 waits until ended(7).
void NumberFetcher::InSiteOrder::run(quint64 job, std::function<void()> step)
{
    if (m_front < m_order.size() && m_order[m_front] != job && !m_ended.count(job)) {
        m_held[job].push_back(std::move(step));
        return;
    }
    step();
}

// The new job inherits the old one's turn. An id that is not in the order would have its steps
// held with no turn to release them.
void NumberFetcher::InSiteOrder::replace(quint64 job, quint64 by)
{
    std::replace(m_order.begin(), m_order.end(), job, by);
    m_held.erase(job);
}

// A job that ends before its turn is just marked, and its held steps are discarded. With order 7,
// 8, 9, ended(8) leaves the front at 7; ended(7) then passes both and runs what 9 had waiting.
void NumberFetcher::InSiteOrder::ended(quint64 job)
{
    m_ended.insert(job);
    m_held.erase(job);
    while (m_front < m_order.size() && m_ended.count(m_order[m_front])) {
        if (++m_front == m_order.size())
            break;
        const auto held = m_held.find(m_order[m_front]);
        if (held == m_held.end())
            continue;
        // Moved out of the map before running, because a step may lead back into ended() or run(),
        // which change m_held.
        const std::vector<std::function<void()>> steps = std::move(held->second);
        m_held.erase(held);
        for (const std::function<void()> &step : steps)
            step();
    }
}

void NumberFetcher::Endings::add(const NumberSite &site, const SiteOutcome &outcome)
{
    if (!outcome.ok())
        failures.push_back({site.name(), outcome});
}

// One failing site makes the whole run a failure, even if others gave rows. A timeout followed by
// a missing page gives the timeout's kind with two lines of reasons.
SiteOutcome NumberFetcher::Endings::outcome() const
{
    if (failures.isEmpty())
        return {};
    // The first failure's kind and address; every site's reason.
    SiteOutcome outcome = failures.first().second;
    QStringList reasons;
    for (const auto &[name, failure] : failures)
        reasons << QStringLiteral("网站 %1：%2").arg(name, failure.reason);
    outcome.reason = reasons.join(QLatin1Char('\n'));
    return outcome;
}

NumberFetcher::NumberFetcher(UrlQueue &qurl, const SiteConfig &config, std::function<void(const NumberEntry &)> addRow)
    : m_qurl(qurl)
    , m_sites(config)
    , m_rows(std::move(addRow))
{
}

NumberFetcher::~NumberFetcher() = default;

// The built-in site has the empty id and uses the queue handed to the constructor. Every other
// site gets its own on first use, kept for later runs.
UrlQueue &NumberFetcher::queueOf(const NumberSite &site)
{
    if (site.id().isEmpty())
        return m_qurl;
    std::unique_ptr<UrlQueue> &queue = m_queues[site.id()];
    if (!queue)
        queue = std::make_unique<UrlQueue>();
    return *queue;
}

// A failed read leaves the time and count of the last good one in place.
void NumberFetcher::siteEnded(const QString &id, int numbers, const SiteOutcome &outcome)
{
    SiteState &state = m_states[id];
    if (outcome.ok()) {
        state.readAt = QDateTime::currentDateTimeUtc();
        state.numbers = numbers;
    }
    // A success overwrites an earlier failure; a cancelled read says nothing about the site, so
    // the old state stays.
    if (outcome.error != SiteError::Cancelled)
        state.failure = outcome;
    emit siteStateChanged(id);
}

void NumberFetcher::endWithoutSites(bool &pending, void (NumberFetcher::*ended)(const SiteOutcome &))
{
    // After the call, as a job's ending comes; not once cancelled meanwhile.
    pending = true;
    // cancelAll() assigns over the struct that holds the flag, so a cancelled run finds it false
    // here. It is cleared before the signal, so that a listener can start the next run at once.
    QTimer::singleShot(0, this, [this, &pending, ended] {
        if (!std::exchange(pending, false))
            return;
        emit(this->*ended)(kNoSite);
    });
}

// Returns the first site's worker, or null when a collection already runs or no site is enabled;
// in the latter case collectionEnded still follows.
thread_html *NumberFetcher::collect(int pages)
{
    // The queues are the workers' alone while they run.
    if (isCollecting())
        return nullptr;
    m_collection = {};
    const QList<NumberSite *> sites = m_sites.enabled();
    if (sites.isEmpty()) {
        endWithoutSites(m_collection.endPending, &NumberFetcher::collectionEnded);
        return nullptr;
    }
    thread_html *first = nullptr;
    std::vector<quint64> order;
    for (NumberSite *site : sites) {
        m_collection.pages += listingPages(site->profile(), pages);
        thread_html *worker = startCollector(*site, pages);
        if (!first)
            first = worker;
        order.push_back(worker->id());
        ++m_collection.running;
    }
    // Their signals come once this call is over.
    m_collectionOrder.reset(order);
    return first;
}

namespace {

// A first page that says the site is not (or no longer) at this address.
bool elsewhere(const SiteOutcome &outcome)
{
    switch (outcome.error) {
    case SiteError::Connection:
    case SiteError::Certificate:
    case SiteError::Timeout:
    case SiteError::Redirect:
    case SiteError::Missing:
        return true;
    // Any other ending, success included, keeps the site's address.
    default:
        return false;
    }
}

} // namespace

thread_html *NumberFetcher::startCollector(NumberSite &site, int pages)
{
    UrlQueue &queue = queueOf(site);
    // A retry at another address comes through here too: pages left from the previous address must
    // not be read.
    queue.clear();
    site.queueListingPages(queue, pages);
    thread_html *worker = m_jobs.start(site.collection(queue));
    const quint64 id = worker->id();
    const QString siteId = site.id();
    m_collection.workers[id] = siteId;
    // Shared by the handlers below, which outlive this call. It counts entries as they arrive,
    // even while their rows are held back, so it is complete when the ending is handled.
    auto listed = std::make_shared<int>(0);
    connect(worker, &thread_html::signal, this, [this, id, siteId, listed](const NumberEntry &entry) {
        ++*listed;
        m_collectionOrder.run(id, [this, id, row = ofSite(entry, siteId)] { m_rows.add(row, id); });
    });
    // Progress skips the site order: pages of a site whose rows still wait count at once.
    connect(worker, &thread_html::pageDone, this, [this, id](int done) {
        m_rows.then(
            [this, id, done] {
                // Each worker's latest count replaces its previous one; workers at 3 and 5 pages
                // report 8.
                m_collection.pagesDone[id] = done;
                int all = 0;
                for (const auto &[worker, n] : m_collection.pagesDone)
                    all += n;
                emit progress(all);
            },
            id);
    });
    connect(worker, &SiteJob::ended, this, [this, id, siteId, listed, pages](const SiteOutcome &outcome) {
        m_collectionOrder.run(id, [this, id, siteId, listed, outcome, pages] {
            m_rows.then(
                [this, id, siteId, listed, outcome, pages] {
                    NumberSite *site = m_sites.find(siteId);
                    // Not there, and nothing read: its next address, once each.
                    if (site && *listed == 0 && elsewhere(outcome)
                        && ++m_collection.moves[siteId] < site->addresses().size()) {
                        // The index wraps, and an address not in the list leads to the first. With
                        // three addresses, a site starting at the last tries the first, then the
                        // second; the third failure makes moves 3, and the site ends as failed.
                        site->moveTo(site->addresses().value((site->addresses().indexOf(site->config().baseUrl) + 1)
                                                             % site->addresses().size()));
                        trace(kTraceProfile, {QString::fromUtf8(site->config().baseUrl), outcome.reason});
                        // The replacement registers itself in workers, while running stays as it
                        // is, since the site is still being read. Returning here also keeps the
                        // abandoned address out of the reported failures.
                        m_collection.workers.erase(id);
                        const quint64 next = startCollector(*site, pages)->id();
                        m_collectionOrder.replace(id, next);
                        return;
                    }
                    if (site)
                        m_collection.endings.add(*site, outcome);
                    siteEnded(siteId, *listed, outcome);
                    if (site && outcome.ok())
                        emit addressAnswered(siteId, site->config().baseUrl);
                    // Comes before collectorEnded(), which may emit collectionEnded: a listener
                    // that starts a new collection there sets up a new order.
                    m_collectionOrder.ended(id);
                    collectorEnded(id);
                },
                id);
        });
    });
    return worker;
}

// Works as collect() does, but with direct jobs that have no queue and do not try a site's other
// addresses.
void NumberFetcher::fetchPages(int pages)
{
    if (isFetching())
        return;
    m_fetch = {};
    const QList<NumberSite *> sites = m_sites.enabled();
    if (sites.isEmpty()) {
        endWithoutSites(m_fetch.endPending, &NumberFetcher::fetchEnded);
        return;
    }
    std::vector<quint64> order;
    for (NumberSite *site : sites) {
        DirectFetch *fetch = m_jobs.start(site->directFetch(pages));
        const quint64 id = fetch->id();
        const QString siteId = site->id();
        m_fetch.jobs[id] = fetch;
        m_fetch.sites[id] = siteId;
        order.push_back(id);
        auto listed = std::make_shared<int>(0);
        connect(fetch, &DirectFetch::entryRead, this, [this, id, siteId, listed](const NumberEntry &entry) {
            ++*listed;
            m_fetchOrder.run(id, [this, id, row = ofSite(entry, siteId)] { m_rows.add(row, id); });
        });
        connect(fetch, &SiteJob::ended, this, [this, id, siteId, listed](const SiteOutcome &outcome) {
            m_fetchOrder.run(id, [this, id, siteId, listed, outcome] {
                m_rows.then(
                    [this, id, siteId, listed, outcome] {
                        if (NumberSite *site = m_sites.find(siteId))
                            m_fetch.endings.add(*site, outcome);
                        siteEnded(siteId, *listed, outcome);
                        m_fetchOrder.ended(id);
                        fetcherEnded(id);
                    },
                    id);
            });
        });
    }
    m_fetchOrder.reset(order);
}

void NumberFetcher::collectorEnded(quint64 worker)
{
    // A worker already counted out, as when setSites() removed its site, must not lower running a
    // second time.
    if (!m_collection.workers.erase(worker))
        return;
    if (--m_collection.running == 0)
        emit collectionEnded(m_collection.endings.outcome());
}

void NumberFetcher::fetcherEnded(quint64 job)
{
    m_fetch.sites.erase(job);
    if (m_fetch.jobs.erase(job) && m_fetch.jobs.empty())
        emit fetchEnded(m_fetch.endings.outcome());
}

// Jobs of sites removed or switched off are counted out here without an entry in the endings, so
// they do not appear as failures. If they were the last ones running, the run ends now.
void NumberFetcher::setSites(const QList<SiteSet::Other> &others, bool builtInEnabled)
{
    QSet<QString> gone = m_sites.setOthers(others);
    if (m_sites.builtInEnabled() && !builtInEnabled)
        gone << QString();
    m_sites.setBuiltInEnabled(builtInEnabled);
    const auto ends = [&](const std::map<quint64, QString> &jobs) {
        QList<quint64> ended;
        for (const auto &[job, site] : jobs)
            if (gone.contains(site))
                ended << job;
        return ended;
    };
    // Both lists are gathered before anything ends, because collectorEnded() and fetcherEnded()
    // erase from the maps walked here.
    const QList<quint64> collectors = ends(m_collection.workers);
    const QList<quint64> fetchers = ends(m_fetch.sites);
    for (quint64 worker : collectors) {
        // Rows go first, so none of the removed site's are left when the next site's held steps
        // run.
        m_rows.drop(worker);
        m_collectionOrder.ended(worker);
        collectorEnded(worker);
    }
    for (quint64 job : fetchers) {
        m_rows.drop(job);
        m_fetchOrder.ended(job);
        fetcherEnded(job);
    }
}

// Stops the direct fetch alone, without fetchEnded: an ending that arrives late no longer finds
// its id in m_fetch.jobs. A running collection goes on.
void NumberFetcher::endFetch()
{
    if (!isFetching())
        return;
    for (const auto &[id, job] : m_fetch.jobs) {
        if (job)
            job->cancel();
        m_rows.drop(id);
    }
    m_fetch = {};
    m_fetchOrder.reset();
}

// One read at a time: a call during another is ignored and gets no signal of its own.
void NumberFetcher::read(const QString &number)
{
    if (isReading())
        return;
    m_reading = true;
    // The user waits for it: ahead of a scan's reads.
    MessageRead *read = m_jobs.start(m_sites.messageRead(number, ReadPriority::Urgent));
    connect(read, &SiteJob::ended, this, [this, read](const SiteOutcome &outcome) {
        // Cleared before the signal, so that a listener can ask for the next number straight away.
        m_reading = false;
        emit messagesRead(read->number(), read->messages(), outcome, read->answeredAt());
    });
}

// Emits no ending itself. Resetting the state by hand lets a new collection, fetch or read begin
// at once, without waiting for the cancelled jobs to report.
void NumberFetcher::cancelAll()
{
    m_jobs.cancelAll();
    m_rows.clear();
    m_collection = {};
    m_fetch = {};
    m_collectionOrder.reset();
    m_fetchOrder.reset();
    m_reading = false;
}
