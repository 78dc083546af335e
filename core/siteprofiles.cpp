#include "siteprofiles.h"

#include "numbersite.h"
#include "siteclock.h"
#include "sitetime.h"
#include "trace.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The address a file means, when it can be read from it at all.
QByteArray addressOf(const QByteArray &bytes, const std::shared_ptr<const SiteProfile> &profile)
{
    if (profile)
        return profile->address;
    return QJsonDocument::fromJson(bytes).object().value(QLatin1String("address")).toString().toUtf8();
}

} // namespace

SiteProfiles::SiteProfiles(NumberSite &site, SiteClock &clock)
    : m_site(site)
    , m_clock(clock)
    , m_builtIn(site.config().profile)
{
}

void SiteProfiles::folderRead(const QList<ProfileFile> &files)
{
    const QByteArray builtInAddress = m_site.config().baseUrl;
    QList<Entry> entries;
    QHash<QByteArray, QString> taken; // address -> the file that has it
    std::shared_ptr<const SiteProfile> standIn;
    QString standInPath;
    for (const ProfileFile &file : files) {
        Entry entry{file.path, {}, {}, false};
        if (!file.error.isEmpty()) {
            entry.refusal = {QString(), file.error};
        } else {
            LoadedProfile loaded = loadSiteProfile(file.bytes);
            entry.profile = loaded.profile;
            entry.refusal = loaded.refusal;
        }
        entry.standsIn = addressOf(file.bytes, entry.profile) == builtInAddress;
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

void SiteProfiles::use(const std::shared_ptr<const SiteProfile> &profile)
{
    const std::shared_ptr<const SiteProfile> &now = m_site.config().profile;
    if (now == profile || now->json == profile->json)
        return;
    m_site.setProfile(profile);
    m_clock.fixZone(profileZone(profile->time));
    trace(kTraceProfile,
          {QString::fromUtf8(m_site.config().baseUrl),
           m_inUse.isEmpty() ? QStringLiteral("内置") : QDir::toNativeSeparators(m_inUse)});
}
