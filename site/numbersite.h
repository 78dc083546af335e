#pragma once

#include "clientpool.h"
#include "readgate.h"
#include "siteconfig.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class DirectFetch;
class MessageRead;
class SiteJob;
class UrlQueue;
class thread_html;

// What the window asks of the site: it starts a job, and the job hands back
// values and one ending (see sitejob.h). Jobs that run one after another share
// one kept-alive connection; a collection has one of its own.
// How soon a message read is wanted: now, by someone looking (a reader, the
// menu), or in the background (a scan), behind every urgent one.
enum class ReadPriority { Urgent, Background };

// Where a number's messages are read: its own site (see numberkey.h).
class MessageSource
{
public:
    virtual ~MessageSource() = default;
    // Every read of a number's messages: once started, it waits at its
    // site's gate for its turn. number is a key: the job reports it as given.
    virtual std::unique_ptr<MessageRead> messageRead(const QString &number, ReadPriority priority) = 0;
};

class NumberSite : public MessageSource
{
public:
    // id: what its numbers' keys carry; empty for the built-in site.
    explicit NumberSite(const SiteConfig &config = SiteConfig::builtIn(), const QString &id = QString());
    ~NumberSite() override;
    NumberSite(const NumberSite &) = delete;
    NumberSite &operator=(const NumberSite &) = delete;

    // From now on the site is read by profile (a user's stand-in for the
    // built-in one, or the built-in one again), within its politeness.
    void setProfile(const std::shared_ptr<const SiteProfile> &profile);
    const SiteProfile &profile() const { return *m_config.profile; }
    const SiteConfig &config() const { return m_config; }
    // Puts the addresses of the first pages listing pages into the queue, in order.
    void queueListingPages(UrlQueue &queue, int pages) const;
    // Jobs not yet started, for SiteJobs to start and own. The first two
    // borrow this object's connection, so it must outlive them.
    std::unique_ptr<DirectFetch> directFetch(int pages);
    // On a site whose message pages are its numbers' links, the link learned
    // last for the number leads there. A key of another site's number reads
    // nothing: its read fails with the reason.
    std::unique_ptr<MessageRead> messageRead(const QString &number, ReadPriority priority) override;
    // A read that asks the site nothing and fails with reason.
    std::unique_ptr<MessageRead> refusedRead(const QString &number, const QString &reason);
    const QString &id() const { return m_id; }
    // Where the site can be: its address, then its profile's mirrors.
    QList<QByteArray> addresses() const;
    // Read from address from now on (one of addresses()).
    void moveTo(const QByteArray &address);
    // The site as its windows name it: the profile's name.
    QString name() const { return m_config.profile->name; }
    // Ends every job of this site's under way or waiting: it is no longer read.
    void cancelJobs();
    // A job it made is still there (its thread may still run on what it lent).
    bool hasJobs() const;
    // A number's link, as a listing gave it; and those the saved numbers
    // keep, all of them at once.
    void learnLink(const QString &number, const QString &link);
    void setKeptLinks(const QHash<QString, QString> &links) { m_keptLinks = links; }
    // A collection of what the queue holds.
    std::unique_ptr<thread_html> collection(UrlQueue &queue);
    // The kept-alive connection may be dead: the next job opens a new one.
    void dropConnections() { m_pool.dropIdle(); }
    // Where message reads wait for their turn.
    const ReadGate &readGate() const { return m_gate; }
    ReadGate &readGate() { return m_gate; }

private:
    template <typename Job>
    std::unique_ptr<Job> tracked(std::unique_ptr<Job> job);

    SiteConfig m_config;
    const QString m_id;
    const QByteArray m_home;               // the address it was made with
    std::vector<QPointer<SiteJob>> m_jobs; // made here, while they last
    QHash<QString, QString> m_links;       // number -> its link, as listings gave it
    QHash<QString, QString> m_keptLinks;   // the saved numbers' own
    ClientPool m_pool;
    ReadGate m_gate;
};
