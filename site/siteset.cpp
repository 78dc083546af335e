#include "siteset.h"

#include "numberkey.h"
#include "sitejob.h"

#include <algorithm>

SiteSet::SiteSet(const SiteConfig &builtIn)
    : m_builtIn(std::make_unique<NumberSite>(builtIn))
{
}

SiteSet::~SiteSet() = default;

QSet<QString> SiteSet::setOthers(const QList<Other> &others)
{
    QSet<QString> ended;
    std::vector<std::unique_ptr<NumberSite>> kept;
    for (const Other &other : others) {
        auto same = std::find_if(m_others.begin(), m_others.end(), [&](const std::unique_ptr<NumberSite> &site) {
            // Its address may be a mirror it moved to: the profile says where it can be.
            return site && site->id() == other.id && site->config().caPem == other.config.caPem
                && site->profile().json == other.config.profile->json;
        });
        if (same != m_others.end()) {
            kept.push_back(std::move(*same));
            continue;
        }
        kept.push_back(std::make_unique<NumberSite>(other.config, other.id));
    }
    for (std::unique_ptr<NumberSite> &gone : m_others) {
        if (!gone)
            continue;
        ended << gone->id();
        retire(std::move(gone));
    }
    m_others = std::move(kept);
    setKeptLinks(m_keptLinks);
    return ended;
}

void SiteSet::setBuiltInEnabled(bool enabled)
{
    if (m_builtInEnabled && !enabled)
        m_builtIn->cancelJobs();
    m_builtInEnabled = enabled;
}

QList<NumberSite *> SiteSet::enabled() const
{
    QList<NumberSite *> sites;
    if (m_builtInEnabled)
        sites << m_builtIn.get();
    for (const auto &site : m_others)
        sites << site.get();
    return sites;
}

NumberSite *SiteSet::find(const QString &id) const
{
    if (id.isEmpty())
        return m_builtInEnabled ? m_builtIn.get() : nullptr;
    for (const auto &site : m_others)
        if (site->id() == id)
            return site.get();
    return nullptr;
}

std::unique_ptr<MessageRead> SiteSet::messageRead(const QString &number, ReadPriority priority)
{
    if (NumberSite *site = find(siteOf(number)))
        return site->messageRead(number, priority);
    return m_builtIn->refusedRead(
        number,
        QStringLiteral("%1 的网站（%2）现在不读：它在“网站”窗口里停用了，或它的配置文件不在了")
            .arg(numberOf(number), siteOf(number).isEmpty() ? m_builtIn->name() : siteOf(number)));
}

void SiteSet::learnLink(const QString &number, const QString &link)
{
    if (NumberSite *site = find(siteOf(number)))
        site->learnLink(number, link);
}

void SiteSet::setKeptLinks(const QHash<QString, QString> &links)
{
    m_keptLinks = links;
    QHash<QString, QHash<QString, QString>> bySite;
    for (auto it = links.begin(); it != links.end(); ++it)
        bySite[siteOf(it.key())].insert(it.key(), it.value());
    m_builtIn->setKeptLinks(bySite.value(QString()));
    for (const auto &site : m_others)
        site->setKeptLinks(bySite.value(site->id()));
}

void SiteSet::dropConnections()
{
    m_builtIn->dropConnections();
    for (const auto &site : m_others)
        site->dropConnections();
}

void SiteSet::retire(std::unique_ptr<NumberSite> site)
{
    site->cancelJobs();
    site->dropConnections();
    // Those whose jobs are all gone borrow nothing any more: a site enabled
    // and disabled for weeks keeps none of them.
    m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                   [](const std::unique_ptr<NumberSite> &old) { return !old->hasJobs(); }),
                    m_retired.end());
    m_retired.push_back(std::move(site));
}
