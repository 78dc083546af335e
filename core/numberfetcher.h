#pragma once

#include "numbersite.h"
#include "outcome.h"
#include "rowpacer.h"
#include "sitejob.h"

#include <QObject>
#include <QPointer>

#include <utility>

class UrlQueue;
class thread_html;

// The program's side of the site: starts the collection, the direct fetch and
// the message reads, and paces the rows they give into the table. Each kind
// runs once at a time. A job's rows, progress and ending come after the rows
// before them are shown; once a job is cancelled, none of them comes.
class NumberFetcher : public QObject
{
    Q_OBJECT
public:
    // The rows go in through addRow, paced by rows().
    NumberFetcher(UrlQueue &qurl, const SiteConfig &config, std::function<void(const NumberEntry &)> addRow);
    ~NumberFetcher() override;

    // Queues listing pages 0 to pages - 1 and starts a worker on them; null
    // while a collection runs.
    thread_html *collect(int pages);
    bool isCollecting() const { return m_collection != 0; }
    // Listing pages 0 to pages - 1 on the shared connection.
    void fetchPages(int pages);
    bool isFetching() const { return m_fetch.id != 0; }
    // Ends the direct fetch under way without a word; none of its rows come.
    void endFetch();
    // Reads a number's messages.
    void read(const QString &number);
    bool isReading() const { return m_reading; }
    // Ends everything: no row, step or ending comes after it.
    void cancelAll();

    NumberSite &site() { return m_site; }
    SiteJobs &jobs() { return m_jobs; }
    RowPacer &rows() { return m_rows; }
    // The table the rows are shown in, while there is one (RowPacer::View).
    void setView(RowPacer::View view) { m_rows.setView(std::move(view)); }

signals:
    void progress(int pages);
    // ok once the worker found the queue empty (its done flag came just before).
    void collectionEnded(const SiteOutcome &outcome);
    void fetchEnded(const SiteOutcome &outcome);
    // answeredUtc: the site's clock at the answer.
    void messagesRead(const QString &number, const QList<MessageEntry> &messages, const SiteOutcome &outcome,
                      const QDateTime &answeredUtc);

private:
    UrlQueue &m_qurl;
    NumberSite m_site;
    // Declared after m_site, whose connection the jobs borrow, so that they
    // go first.
    SiteJobs m_jobs;
    RowPacer m_rows;
    quint64 m_collection = 0; // its id until its ending has come
    struct Running
    {
        quint64 id = 0;
        QPointer<SiteJob> job; // gone once over, while its rows may still wait
    };
    Running m_fetch;
    bool m_reading = false; // from the ask to the ending
};
