#pragma once

#include "profilefolder.h"
#include "siteprofile.h"

#include <QHash>
#include <QObject>

#include <memory>

class NumberSite;
class SiteClock;

// Which profile the site is read by: the built-in one, or a user's profile
// in the sites folder with the built-in site's address standing in for it.
// A user's profile of another site is checked and listed, not read yet. A
// refused file is told of once for what it holds; nothing of it is used.
class SiteProfiles : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString path;
        std::shared_ptr<const SiteProfile> profile; // null when refused
        ProfileRefusal refusal;
        bool standsIn = false; // for the built-in site, refused or not
    };

    // The site and the clock outlive this object.
    SiteProfiles(NumberSite &site, SiteClock &clock);

    // The folder's files as they are now.
    void folderRead(const QList<ProfileFile> &files);
    const QList<Entry> &entries() const { return m_entries; }
    // The stand-in file in use; empty while the built-in profile is.
    const QString &inUse() const { return m_inUse; }

signals:
    // A file refused: text for the box, the key and the reason for its details.
    void refused(const QString &text, const QString &details);

private:
    void use(const std::shared_ptr<const SiteProfile> &profile);

    NumberSite &m_site;
    SiteClock &m_clock;
    const std::shared_ptr<const SiteProfile> m_builtIn;
    QList<Entry> m_entries;
    QString m_inUse;
    QHash<QString, QByteArray> m_told; // path -> the bytes last told of
};
