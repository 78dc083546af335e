#pragma once

#include "profilefolder.h"
#include "siteprofile.h"
#include "siteset.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>

class NumberFetcher;
class SiteClock;

// Which sites a copy of the program offers and reads at its first start,
// as the folder it was installed from says (distribution.ini beside the
// program): a setup program built for the sample site on this machine
// offers no built-in site. Without the file: the built-in site, read, and
// the carried profiles, offered but not read.
struct SiteDefaults
{
    bool builtInOffered = true;
    QStringList enabled; // ids read until the user says otherwise

    static SiteDefaults fromFile(const QString &path);
};

// Which sites are read, and by which profile: the built-in site, by its
// built-in profile or a user's in the sites folder with its address standing
// in for it; and each profile there of another site, read once the user
// enables it (kept in the settings). A refused file is told of once for what
// it holds; nothing of it is used.
class SiteProfiles : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString path;
        std::shared_ptr<const SiteProfile> profile; // null when refused
        ProfileRefusal refusal;
        bool standsIn = false;        // for the built-in site, refused or not
        QString id;                   // of another site: what its numbers' keys carry
        QByteArray bytes;             // the file as read
        bool carried = false;         // a profile the program carries, not a file of the user's
        bool replacesCarried = false; // the user's file in place of a carried profile
    };

    // The fetcher and the clock outlive this object. What is enabled is
    // kept in settingsPath; pages of other sites that could not be read are
    // kept beneath keptPagesDir, a folder a site.
    SiteProfiles(NumberFetcher &fetcher, SiteClock &clock, const QString &settingsPath = QString(),
                 const QString &keptPagesDir = QString(), const SiteDefaults &defaults = SiteDefaults());

    // The folder's files as they are now. A file named as a carried profile
    // stands in for it once accepted; another file on its address is refused.
    void folderRead(const QList<ProfileFile> &files);
    const QList<Entry> &entries() const { return m_entries; }
    // The stand-in file in use; empty while the built-in profile is.
    const QString &inUse() const { return m_inUse; }

    // Whether the built-in site is offered at all.
    bool builtInOffered() const { return m_builtInOffered; }
    // Whether a site is read: the built-in one by the empty id.
    bool isEnabled(const QString &id) const;
    void setEnabled(const QString &id, bool enabled);

signals:
    // A file refused: text for the box, the key and the reason for its details.
    void refused(const QString &text, const QString &details);
    // The sites read, or their profiles, changed.
    void sitesChanged();

private:
    void use(const std::shared_ptr<const SiteProfile> &profile);
    void applySites();

    NumberFetcher &m_fetcher;
    SiteClock &m_clock;
    const QString m_settingsPath;
    const QString m_keptPagesDir;
    const std::shared_ptr<const SiteProfile> m_builtIn;
    QList<Entry> m_entries;
    QString m_inUse;
    QHash<QString, QByteArray> m_told;      // path -> the bytes last told of
    QSet<QString> m_enabled;                // other sites' ids
    QHash<QString, QByteArray> m_addresses; // by id: where each answered last
    bool m_builtInEnabled = true;
    bool m_builtInOffered = true;
    QStringList m_tracedSites; // the sites read, as last traced
};
