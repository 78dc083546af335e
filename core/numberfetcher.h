#pragma once

#include "outcome.h"
#include "rowpacer.h"
#include "sitejob.h"
#include "siteset.h"
#include "urlqueue.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class thread_html;

// The program's side of the sites: starts the collection, the direct fetch
// and the message reads, and paces the rows they give into the table. Each
// kind runs once at a time, over every site read, side by side, each at its
// own pace; a number's rows carry its key (numberkey.h). A job's rows,
// progress and ending come after the rows before them are shown; once a job
// is cancelled, none of them comes.
class NumberFetcher : public QObject
{
    Q_OBJECT
public:
    // How a site's last collection or fetch went, for the sites' window.
    struct SiteState
    {
        QDateTime readAt; // when its last listing pages were read; invalid before
        int numbers = 0;  // the numbers they listed
        SiteOutcome failure;
    };

    // The rows go in through addRow, paced by rows().
    NumberFetcher(UrlQueue &qurl, const SiteConfig &config, std::function<void(const NumberEntry &)> addRow);
    ~NumberFetcher() override;

    // Queues listing pages 0 to pages - 1 of every site read and starts a
    // worker on each; returns the first one, or null while a collection runs
    // or no site is read (then its ending comes all the same).
    thread_html *collect(int pages);
    bool isCollecting() const { return m_collection.running > 0 || m_collection.endPending; }
    // The pages a collection under way reads, over every site.
    int collectingPages() const { return m_collection.pages; }
    // Listing pages 0 to pages - 1 of every site, on each one's shared connection.
    void fetchPages(int pages);
    bool isFetching() const { return !m_fetch.jobs.empty() || m_fetch.endPending; }
    // Ends the direct fetch under way without a word; none of its rows come.
    void endFetch();
    // Reads a number's messages, from its own site.
    void read(const QString &number);
    bool isReading() const { return m_reading; }
    // Ends everything: no row, step or ending comes after it.
    void cancelAll();

    // The sites read from now on (SiteSet's): a site no longer read has its
    // reads ended at once, its rows not yet shown dropped, and the
    // collection or fetch under way ends without it.
    void setSites(const QList<SiteSet::Other> &others, bool builtInEnabled);

    // The built-in site.
    NumberSite &site() { return m_sites.builtIn(); }
    SiteSet &sites() { return m_sites; }
    const SiteSet &sites() const { return m_sites; }
    SiteJobs &jobs() { return m_jobs; }
    RowPacer &rows() { return m_rows; }
    // The table the rows are shown in, while there is one (RowPacer::View).
    void setView(RowPacer::View view) { m_rows.setView(std::move(view)); }
    SiteState siteState(const QString &id) const { return m_states.value(id); }

signals:
    void progress(int pages);
    // ok once every site's worker found its queue empty; otherwise the
    // failures, each naming its site, while the others' rows stay.
    void collectionEnded(const SiteOutcome &outcome);
    void fetchEnded(const SiteOutcome &outcome);
    // answeredUtc: the site's clock at the answer.
    void messagesRead(const QString &number, const QList<MessageEntry> &messages, const SiteOutcome &outcome,
                      const QDateTime &answeredUtc);
    // A site's SiteState changed.
    void siteStateChanged(const QString &id);
    // A collection of a site read its listing at address: where it is read next time too.
    void addressAnswered(const QString &id, const QByteArray &address);

private:
    // The sites' rows shown in the sites' order, each site read side by side
    // all the same: a job's steps wait while a job before it has not ended.
    class InSiteOrder
    {
    public:
        void reset(std::vector<quint64> jobs = {});
        void run(quint64 job, std::function<void()> step);
        // job goes on as by: another worker for its site.
        void replace(quint64 job, quint64 by);
        // Its last step ran, or it was dropped: the next one's steps run.
        void ended(quint64 job);

    private:
        std::vector<quint64> m_order;
        size_t m_front = 0;
        std::map<quint64, std::vector<std::function<void()>>> m_held;
        std::set<quint64> m_ended;
    };
    // Several sites' endings made one: ok, or each failure named.
    struct Endings
    {
        QList<std::pair<QString, SiteOutcome>> failures; // site name, outcome
        void add(const NumberSite &site, const SiteOutcome &outcome);
        SiteOutcome outcome() const;
    };
    void siteEnded(const QString &id, int numbers, const SiteOutcome &outcome);
    // A worker on the site's listing pages; its ending moves the site to its
    // next address where the first one is not there.
    thread_html *startCollector(NumberSite &site, int pages);
    // No site to read: ended comes all the same, with why.
    void endWithoutSites(bool &pending, void (NumberFetcher::*ended)(const SiteOutcome &));
    void collectorEnded(quint64 worker);
    void fetcherEnded(quint64 job);
    UrlQueue &queueOf(const NumberSite &site);

    UrlQueue &m_qurl;
    SiteSet m_sites;
    // Declared after m_sites, whose connections the jobs borrow, so that
    // they go first.
    SiteJobs m_jobs;
    RowPacer m_rows;
    std::map<QString, std::unique_ptr<UrlQueue>> m_queues; // the other sites' own
    struct Collection
    {
        int running = 0; // workers whose ending has not come
        int pages = 0;
        std::map<quint64, int> pagesDone;   // by worker
        std::map<quint64, QString> workers; // running: the site of each
        std::map<QString, int> moves;       // by site: to its next address
        Endings endings;
        bool endPending = false; // no site to read: the ending is on its way
    };
    Collection m_collection;
    InSiteOrder m_collectionOrder;
    struct Fetch
    {
        std::map<quint64, QPointer<SiteJob>> jobs; // gone once over, while its rows may still wait
        std::map<quint64, QString> sites;          // likewise
        Endings endings;
        bool endPending = false;
    };
    Fetch m_fetch;
    InSiteOrder m_fetchOrder;
    QHash<QString, SiteState> m_states;
    bool m_reading = false; // from the ask to the ending
};
