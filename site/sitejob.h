#pragma once

#include "entries.h"
#include "outcome.h"
#include "siteconfig.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class ClientPool;
class PageClient;
class QThread;

// What a job's work sees on the job's thread.
class JobContext
{
public:
    virtual ~JobContext() = default;
    // The job was cancelled: the work stops as soon as it can.
    virtual bool cancelled() const = 0;
    // The client the work makes its requests with, the pool's kept-alive
    // one where the job has a pool; a cancel wakes its requests.
    virtual PageClient &client() = 0;
    // Runs call on the owner's thread, after every call handed over before
    // it, unless the job is cancelled by then.
    virtual void handOver(std::function<void()> call) = 0;
};

// One piece of work against the site on a thread the job owns. The object
// lives on its owner's thread; what the work hands over reaches the owner
// there as it comes, in the order it was handed over, and then the work's
// outcome as exactly one ended(). cancel() ends the request under way at
// once and drops all not yet delivered: after it, no signal but over() comes.
// over() says the job is done with its thread and may be deleted; SiteJobs
// does that. Destroying a job earlier cancels it and waits for its thread.
class SiteJob : public QObject
{
    Q_OBJECT
public:
    // Runs on the job's thread and returns how it ended.
    using Work = std::function<SiteOutcome(JobContext &)>;

    // pool: where to borrow a connection from; null for one of the job's own.
    SiteJob(const SiteConfig &config, ClientPool *pool, Work work, QObject *parent = nullptr);
    ~SiteJob() override;

    void start();
    // From the owner's thread; returns at once.
    void cancel();
    bool isCancelled() const;
    // The thread has ended and everything it handed over has been delivered.
    bool isOver() const { return m_over; }
    // Waits for the thread, for tests and drivers (the window never waits).
    bool waitForThread(int ms);

signals:
    void ended(const SiteOutcome &outcome);
    void over();

private:
    struct Run;
    std::shared_ptr<Run> m_run;
    std::unique_ptr<QThread> m_thread;
    bool m_over = false;
};

// Listing pages 0 to pages - 1, one after another; stops at the first failure.
class DirectFetch : public SiteJob
{
    Q_OBJECT
public:
    DirectFetch(const SiteConfig &config, ClientPool *pool, int pages, QObject *parent = nullptr);

signals:
    void entryRead(const NumberEntry &entry);
    // Pages finished so far, after each page's entries.
    void pageDone(int pages);
};

// The messages the site shows for one number.
class MessageRead : public SiteJob
{
    Q_OBJECT
public:
    MessageRead(const SiteConfig &config, ClientPool *pool, const QString &number, QObject *parent = nullptr);

    // What the page gave, for whoever takes ended(); empty after a failure.
    const QList<MessageEntry> &messages() const { return m_messages; }

signals:
    void messagesRead(const QString &number, const QList<MessageEntry> &messages);

private:
    QList<MessageEntry> m_messages; // set on the owner's thread
};

// Owns the jobs started through it: each goes once it is over; destroying the
// owner cancels every job and waits for them, so what they borrowed (the
// pool) must outlive it.
class SiteJobs : public QObject
{
    Q_OBJECT
public:
    SiteJobs() = default;
    ~SiteJobs() override;

    // Takes the job and starts it.
    template <typename Job>
    Job *start(Job *job)
    {
        adopt(job);
        return job;
    }
    void cancelAll();
    int count() const { return int(m_jobs.size()); }

private:
    void adopt(SiteJob *job);

    std::vector<std::unique_ptr<SiteJob>> m_jobs;
};
