#pragma once

#include "siteconfig.h"

#include <QString>

// What --check-site tells a profile's author: the profile checked, then its
// first listing page and its first number's message page read with it, what
// each expression found there, and the verdict.
struct SiteCheck
{
    bool readable = false;
    QString report; // lines for the console
};

// json: the file's bytes, as read from path. builtIn: the built-in site, whose
// trust a profile for its address keeps. Blocks while the site answers.
SiteCheck checkSite(const QByteArray &json, const QString &path, const SiteConfig &builtIn = SiteConfig::builtIn());

#include "sitejob.h"

// checkSite() as a job, for a window: its report comes with its ending.
class ProfileCheck final : public SiteJob
{
    Q_OBJECT
public:
    ProfileCheck(const QByteArray &json, const QString &path, const SiteConfig &builtIn);
    // Valid in ended().
    const SiteCheck &check() const { return m_check; }

private:
    SiteCheck m_check;
};
