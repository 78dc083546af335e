#pragma once

#include "samplesite.h"
#include "siteprofile.h"
#include "siteprofiles.h"
#include "siteset.h"

#include <QJsonDocument>
#include <QJsonObject>

// A profile the program carries, by its file name; empty when none is.
inline QByteArray carriedProfile(const QString &fileName)
{
    for (const ShippedProfile &shipped : shippedProfiles())
        if (shipped.fileName == fileName)
            return shipped.json;
    return {};
}

// An example profile of the sample site's other families, or a carried
// profile read from its family, on site.
inline QByteArray otherProfile(const QString &example, const SampleSite &site)
{
    const QByteArray carried = carriedProfile(example);
    QJsonObject json = QJsonDocument::fromJson(carried.isEmpty() ? readProfileExample(example) : carried).object();
    json.insert(QStringLiteral("address"), QString::fromUtf8(site.baseUrl()));
    json.insert(QStringLiteral("certificate"), QString::fromUtf8(sampleCaPem()));
    return QJsonDocument(json).toJson();
}

// That family read by its profile, as the site id a program that enabled
// it keys its numbers by.
inline SiteSet::Other otherSite(const QString &id, const QString &example, const SampleSite &site)
{
    const LoadedProfile loaded = loadSiteProfile(otherProfile(example, site));
    if (!loaded.ok())
        qFatal("%s: %s %s", qPrintable(example), qPrintable(loaded.refusal.pointer), qPrintable(loaded.refusal.reason));
    SiteConfig config = site.config();
    config.profile = loaded.profile;
    return {id, config};
}

// The profiles the sites folder gave, the carried ones aside.
inline int filesOf(const SiteProfiles &profiles)
{
    int files = 0;
    for (const SiteProfiles::Entry &entry : profiles.entries())
        files += entry.carried ? 0 : 1;
    return files;
}
