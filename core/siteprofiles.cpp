#include "siteprofiles.h"

#include "numberfetcher.h"
#include "numberkey.h"
#include "settingsfile.h"
#include "siteclock.h"
#include "sitetime.h"
#include "trace.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kEnabledKey = QStringLiteral("sites/enabled");
const QString kBuiltInKey = QStringLiteral("sites/builtInEnabled");
const QString kChosenKey = QStringLiteral("sites/chosen");
// The address a site answered at last, of its own and its mirrors.
QString addressKey(const QString &id)
{
    return QStringLiteral("sites/address-") + id;
}

// The address a file means, when it can be read from it at all.
QByteArray addressOf(const QByteArray &bytes, const std::shared_ptr<const SiteProfile> &profile)
{
    if (profile)
        return profile->address;
    return QJsonDocument::fromJson(bytes).object().value(QLatin1String("address")).toString().toUtf8();
}

// The carried profiles, checked once a run.
const QList<std::pair<ShippedProfile, std::shared_ptr<const SiteProfile>>> &carriedProfiles()
{
    static const QList<std::pair<ShippedProfile, std::shared_ptr<const SiteProfile>>> loaded = [] {
        QList<std::pair<ShippedProfile, std::shared_ptr<const SiteProfile>>> out;
        for (const ShippedProfile &shipped : shippedProfiles()) {
            const LoadedProfile profile = loadSiteProfile(shipped.json);
            if (profile.ok()) // never otherwise in a build: the tests read every one
                out.append({shipped, profile.profile});
        }
        return out;
    }();
    return loaded;
}

// How to mend the profile that reads a site, said where its pages no
// longer read as it says.
QString mendHint(const SiteProfiles::Entry &entry)
{
    const QString file = QFileInfo(entry.path).fileName();
    const QString seen
        = entry.profile->seen.isEmpty() ? QString() : QStringLiteral("（按 %1 的网页写成）").arg(entry.profile->seen);
    if (entry.carried)
        return QStringLiteral("读这个网站的是程序自带的配置 %1%2，网站可能已改版：用 temp-numbers --site-profile %3 "
                              "取出它，用 temp-numbers --check-site 检查、改正，再以同名 %1 放进 sites 文件夹")
            .arg(file, seen, entry.id);
    return QStringLiteral("读这个网站的是配置文件 %1%2，网站可能已改版：用 temp-numbers --check-site %1 检查、改正")
        .arg(file, seen);
}

} // namespace

SiteDefaults SiteDefaults::fromFile(const QString &path)
{
    SiteDefaults defaults;
    if (!QFileInfo::exists(path))
        return defaults;
    const SettingsFile file(path);
    defaults.builtInOffered = file.value(QStringLiteral("sites/builtIn"), true).toBool();
    defaults.enabled = file.value(QStringLiteral("sites/enabled")).toStringList();
    return defaults;
}

SiteProfiles::SiteProfiles(NumberFetcher &fetcher, SiteClock &clock, const QString &settingsPath,
                           const QString &keptPagesDir, const SiteDefaults &defaults)
    : m_fetcher(fetcher)
    , m_clock(clock)
    , m_settingsPath(settingsPath)
    , m_keptPagesDir(keptPagesDir)
    , m_builtIn(fetcher.site().config().profile)
    , m_builtInOffered(defaults.builtInOffered)
{
    m_enabled = QSet<QString>(defaults.enabled.begin(), defaults.enabled.end());
    if (!m_settingsPath.isEmpty()) {
        const SettingsFile settings(m_settingsPath);
        // Once the user chose, the choice holds, nothing enabled included.
        if (settings.value(kChosenKey, false).toBool() || settings.value(kEnabledKey).isValid()) {
            const QStringList enabled = settings.value(kEnabledKey).toStringList();
            m_enabled = QSet<QString>(enabled.begin(), enabled.end());
        }
        m_builtInEnabled = settings.value(kBuiltInKey, true).toBool();
    }
    if (!m_builtInOffered)
        m_builtInEnabled = false;
    m_fetcher.setSites({}, m_builtInEnabled);
    connect(&m_fetcher, &NumberFetcher::addressAnswered, this, [this](const QString &id, const QByteArray &address) {
        if (id.isEmpty() || m_addresses.value(id) == address)
            return;
        m_addresses.insert(id, address);
        if (!m_settingsPath.isEmpty())
            SettingsFile(m_settingsPath).setValue(addressKey(id), QString::fromUtf8(address));
    });
    // The carried profiles are there before the folder is first read.
    folderRead({});
}

bool SiteProfiles::isEnabled(const QString &id) const
{
    return id.isEmpty() ? m_builtInEnabled : m_enabled.contains(id);
}

void SiteProfiles::setEnabled(const QString &id, bool enabled)
{
    if (isEnabled(id) == enabled || (id.isEmpty() && !m_builtInOffered))
        return;
    if (id.isEmpty())
        m_builtInEnabled = enabled;
    else if (enabled)
        m_enabled.insert(id);
    else
        m_enabled.remove(id);
    if (!m_settingsPath.isEmpty()) {
        const SettingsFile settings(m_settingsPath);
        QStringList ids(m_enabled.begin(), m_enabled.end());
        ids.sort();
        settings.setValue(kEnabledKey, ids);
        settings.setValue(kChosenKey, true);
        settings.setValue(kBuiltInKey, m_builtInEnabled);
    }
    applySites();
}

void SiteProfiles::folderRead(const QList<ProfileFile> &files)
{
    const QByteArray builtInAddress = m_fetcher.site().config().baseUrl;
    QList<Entry> entries;
    QHash<QByteArray, QString> taken; // address -> the file that has it
    std::shared_ptr<const SiteProfile> standIn;
    QString standInPath;
    for (const ProfileFile &file : files) {
        Entry entry{file.path, {}, {}, false, {}, file.bytes};
        if (!file.error.isEmpty()) {
            entry.refusal = {QString(), file.error};
        } else {
            LoadedProfile loaded = loadSiteProfile(file.bytes);
            entry.profile = loaded.profile;
            entry.refusal = loaded.refusal;
        }
        entry.standsIn = addressOf(file.bytes, entry.profile) == builtInAddress;
        if (!entry.standsIn)
            entry.id = siteIdOf(QFileInfo(file.path).completeBaseName());
        if (entry.profile) {
            const QString other = taken.value(entry.profile->address);
            if (!other.isEmpty()) {
                entry.refusal = {QStringLiteral("/address"),
                                 QStringLiteral("这个地址已由 %1 配置").arg(QFileInfo(other).fileName())};
                entry.profile.reset();
            } else {
                taken.insert(entry.profile->address, file.path);
            }
        }
        if (entry.profile && entry.standsIn) {
            standIn = entry.profile;
            standInPath = file.path;
        }
        entries << entry;
    }
    // The carried profiles, first, but for those a user's file of the same
    // name stands in for. Another name on a carried site's address is
    // refused: the site's numbers keep the carried profile's id.
    QList<Entry> carried;
    for (const auto &[shipped, profile] : carriedProfiles()) {
        Entry entry{shipped.fileName, profile, {}, false, siteIdOf(QFileInfo(shipped.fileName).completeBaseName()),
                    shipped.json};
        entry.carried = true;
        bool replaced = false;
        for (Entry &mine : entries) {
            if (!mine.profile)
                continue;
            if (mine.id == entry.id) {
                mine.replacesCarried = true;
                replaced = true;
            } else if (mine.profile->address == entry.profile->address) {
                mine.refusal = {QStringLiteral("/address"),
                                QStringLiteral("这个地址由程序自带的配置 %1 读取；要代替它，把文件命名为 %1")
                                    .arg(shipped.fileName)};
                mine.profile.reset();
            }
        }
        if (!replaced)
            carried << entry;
    }
    const QList<Entry> mine = entries; // a file each, in the folder's order
    m_entries = carried + entries;
    m_inUse = standInPath;
    use(standIn ? standIn : m_builtIn);
    applySites();

    QHash<QString, QByteArray> told;
    for (int i = 0; i < mine.size(); ++i) {
        const Entry &entry = mine[i];
        if (entry.profile)
            continue;
        const QByteArray bytes = files[i].bytes + files[i].error.toUtf8();
        told.insert(entry.path, bytes);
        if (m_told.value(entry.path) == bytes && m_told.contains(entry.path))
            continue;
        // The key and why in the box itself; where the file is in its details.
        const QString where = entry.refusal.pointer.isEmpty() ? QStringLiteral("整个文件") : entry.refusal.pointer;
        QString text = QStringLiteral("网站配置文件 %1 未采用：%2：%3")
                           .arg(QFileInfo(entry.path).fileName(), where, entry.refusal.reason);
        if (entry.standsIn)
            text += QStringLiteral("\n内置网站仍用内置的配置读取。");
        for (const Entry &kept : std::as_const(m_entries))
            if (kept.carried && !entry.id.isEmpty() && kept.id == entry.id)
                text += QStringLiteral("\n这个网站仍用程序自带的配置读取。");
        emit refused(
            text, QStringLiteral("%1\n%2：%3").arg(QDir::toNativeSeparators(entry.path), where, entry.refusal.reason));
    }
    m_told = told;
}

void SiteProfiles::applySites()
{
    QList<SiteSet::Other> others;
    for (const Entry &entry : m_entries) {
        if (!entry.profile || entry.standsIn || !m_enabled.contains(entry.id))
            continue;
        SiteConfig config = m_fetcher.site().config();
        config.baseUrl = entry.profile->address;
        if (!m_addresses.contains(entry.id))
            m_addresses.insert(entry.id,
                               m_settingsPath.isEmpty()
                                   ? QByteArray()
                                   : SettingsFile(m_settingsPath).value(addressKey(entry.id)).toString().toUtf8());
        // Where it answered last, while the profile still lists it.
        if (entry.profile->mirrors.contains(m_addresses.value(entry.id)))
            config.baseUrl = m_addresses.value(entry.id);
        config.caPem = entry.profile->caPem;
        config.profile = entry.profile;
        config.mendHint = mendHint(entry);
        config.keptPagesDir = m_keptPagesDir.isEmpty()
            ? QString()
            : QDir(m_keptPagesDir).filePath(QStringLiteral("unreadable-pages/") + entry.id);
        others << SiteSet::Other{entry.id, config};
        m_clock.fixSiteZone(entry.id, profileZone(entry.profile->time));
    }
    m_fetcher.setSites(others, m_builtInEnabled);
    QStringList read;
    if (m_builtInEnabled)
        read << m_fetcher.site().name() + QLatin1Char(' ') + QString::fromUtf8(m_fetcher.site().config().baseUrl);
    for (const SiteSet::Other &other : others)
        read << other.config.profile->name + QLatin1Char(' ') + QString::fromUtf8(other.config.baseUrl);
    if (read != m_tracedSites) {
        m_tracedSites = read;
        trace(kTraceSitesRead, read);
    }
    emit sitesChanged();
}

void SiteProfiles::use(const std::shared_ptr<const SiteProfile> &profile)
{
    NumberSite &site = m_fetcher.site();
    const std::shared_ptr<const SiteProfile> &now = site.config().profile;
    if (now == profile || now->json == profile->json)
        return;
    site.setProfile(profile);
    m_clock.fixZone(profileZone(profile->time));
    trace(kTraceProfile,
          {QString::fromUtf8(site.config().baseUrl),
           m_inUse.isEmpty() ? QStringLiteral("内置") : QDir::toNativeSeparators(m_inUse)});
}
