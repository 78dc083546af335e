/*
 * Makes the jobs that read one site and keeps the configuration they start from. Each factory
 * method passes its new job through tracked(), which leaves ownership with the caller and keeps a
 * QPointer, so cancelJobs() and hasJobs() see the jobs that still exist. Changes of profile or
 * address go into m_config first and then to the pool. Links gathered by learnLink() are used
 * later by messageRead().
 */
#include "numbersite.h"

#include "numberkey.h"

#include <algorithm>

#include "sitejob.h"
#include "siterequests.h"
#include "thread_html.h"
#include "urlqueue.h"

NumberSite::NumberSite(const SiteConfig &config, const QString &id)
    : m_config(config)
    , m_id(id)
    , m_home(config.baseUrl)
    , m_pool(config)
{
    // Sets the gate's limits too, which the initializers above leave at their defaults.
    setProfile(config.profile);
}

void NumberSite::setProfile(const std::shared_ptr<const SiteProfile> &profile)
{
    m_config.profile = profile;
    m_pool.setConfig(m_config);
    // A profile can only lower the gate's limits: one that asks for more than kMaxInFlight gets
    // kMaxInFlight.
    m_gate.setMaxInFlight(std::min(ReadGate::kMaxInFlight, profile->maxInFlight));
    m_gate.setMaxPerSecond(std::min(ReadGate::kMaxPerSecond, profile->maxPerSecond));
}

NumberSite::~NumberSite() = default;

void NumberSite::queueListingPages(UrlQueue &queue, int pages) const
{
    const int count = listingPages(*m_config.profile, pages);
    for (int page = 0; page < count; ++page)
        queue.put(listingPageUrl(m_config, page));
}

template <typename Job>
std::unique_ptr<Job> NumberSite::tracked(std::unique_ptr<Job> job)
{
    // Pointers to destroyed jobs have turned null; dropping them here keeps the list from growing
    // with every job made.
    m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), nullptr), m_jobs.end());
    m_jobs.emplace_back(job.get());
    return job;
}

void NumberSite::cancelJobs()
{
    // Kept: a cancelled job is there until its thread is done.
    for (const QPointer<SiteJob> &job : m_jobs)
        if (job)
            job->cancel();
}

bool NumberSite::hasJobs() const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [](const QPointer<SiteJob> &job) { return !job.isNull(); });
}

std::unique_ptr<DirectFetch> NumberSite::directFetch(int pages)
{
    return tracked(std::make_unique<DirectFetch>(m_config, &m_pool, pages));
}

std::unique_ptr<MessageRead> NumberSite::messageRead(const QString &number, ReadPriority priority)
{
    const QString site = siteOf(number);
    const QString refusal
        = site == m_id ? QString() : QStringLiteral("%1 不是网站 %2 的号码").arg(numberOf(number), name());
    // A learned link wins over a kept one, and with neither the link is empty. The refusal is
    // empty unless the key belongs to another site.
    return tracked(std::unique_ptr<MessageRead>(new MessageRead(m_config, &m_pool, number, numberOf(number),
                                                                m_links.value(number, m_keptLinks.value(number)),
                                                                m_gate, priority == ReadPriority::Urgent, refusal)));
}

std::unique_ptr<MessageRead> NumberSite::refusedRead(const QString &number, const QString &reason)
{
    return tracked(std::unique_ptr<MessageRead>(
        new MessageRead(m_config, &m_pool, number, numberOf(number), QString(), m_gate, true, reason)));
}

QList<QByteArray> NumberSite::addresses() const
{
    // m_home stays first even after moveTo(), which changes only baseUrl. Duplicates are skipped:
    // home H, profile address A and mirrors H, B give H, A, B when the id is not empty.
    QList<QByteArray> all{m_home};
    // Another site's made at the mirror that answered last still has its address;
    // the built-in site's address is the program's own.
    if (!m_id.isEmpty() && !all.contains(m_config.profile->address))
        all << m_config.profile->address;
    for (const QByteArray &mirror : m_config.profile->mirrors)
        if (!all.contains(mirror))
            all << mirror;
    return all;
}

void NumberSite::moveTo(const QByteArray &address)
{
    // An address outside addresses() is ignored without notice.
    if (address == m_config.baseUrl || !addresses().contains(address))
        return;
    m_config.baseUrl = address;
    m_pool.setConfig(m_config);
}

void NumberSite::learnLink(const QString &number, const QString &link)
{
    if (link.isEmpty() || !m_config.profile->messages.fromLink)
        return;
    // Weeks of collections list many numbers: the saved ones keep theirs.
    if (m_links.size() >= 20000)
        m_links.clear();
    // Replaces any earlier link for the same number.
    m_links.insert(number, link);
}

std::unique_ptr<thread_html> NumberSite::collection(UrlQueue &queue)
{
    return tracked(std::make_unique<thread_html>(queue, m_config));
}
