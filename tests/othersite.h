#pragma once

#include "samplesite.h"
#include "siteprofile.h"
#include "siteset.h"

#include <QJsonDocument>
#include <QJsonObject>

// An example profile of the sample site's other families, on site.
inline QByteArray otherProfile(const QString &example, const SampleSite &site)
{
    QJsonObject json = QJsonDocument::fromJson(readProfileExample(example)).object();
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
