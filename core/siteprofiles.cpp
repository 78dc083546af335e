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

} // namespace

SiteProfiles::SiteProfiles(NumberFetcher &fetcher, SiteClock &clock, const QString &settingsPath,
                           const QString &keptPagesDir)
    : m_fetcher(fetcher)
    , m_clock(clock)
    , m_settingsPath(settingsPath)
    , m_keptPagesDir(keptPagesDir)
    , m_builtIn(fetcher.site().config().profile)
{
    if (!m_settingsPath.isEmpty()) {
        const SettingsFile settings(m_settingsPath);
        const QStringList enabled = settings.value(kEnabledKey).toStringList();
        m_enabled = QSet<QString>(enabled.begin(), enabled.end());
        m_builtInEnabled = settings.value(kBuiltInKey, true).toBool();
        m_fetcher.setSites({}, m_builtInEnabled);
    }
    connect(&m_fetcher, &NumberFetcher::addressAnswered, this, [this](const QString &id, const QByteArray &address) {
        if (id.isEmpty() || m_addresses.value(id) == address)
            return;
        m_addresses.insert(id, address);
        if (!m_settingsPath.isEmpty())
            SettingsFile(m_settingsPath).setValue(addressKey(id), QString::fromUtf8(address));
    });
}

bool SiteProfiles::isEnabled(const QString &id) const
{
    return id.isEmpty() ? m_builtInEnabled : m_enabled.contains(id);
}

void SiteProfiles::setEnabled(const QString &id, bool enabled)
{
    if (isEnabled(id) == enabled)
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
    m_entries = entries;
    m_inUse = standInPath;
    use(standIn ? standIn : m_builtIn);
    applySites();

    QHash<QString, QByteArray> told;
    for (int i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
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
        config.keptPagesDir = m_keptPagesDir.isEmpty()
            ? QString()
            : QDir(m_keptPagesDir).filePath(QStringLiteral("unreadable-pages/") + entry.id);
        others << SiteSet::Other{entry.id, config};
        m_clock.fixSiteZone(entry.id, profileZone(entry.profile->time));
    }
    m_fetcher.setSites(others, m_builtInEnabled);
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
