#pragma once

#include "entries.h"
#include "outcome.h"
#include "siteconfig.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class ClientPool;
class PageClient;
class QThread;
class ReadGate;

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
// outcome as exactly one ended(), its only ending. cancel() ends the request
// under way at once and drops all not yet delivered: after it, no signal
// comes. Destroying a job cancels it and waits for its thread; SiteJobs
// deletes the jobs it owns once their threads are done.
// A gated job waits at the site's ReadGate for its turn before its thread
// starts.
class SiteJob : public QObject
{
    Q_OBJECT
public:
    // Runs on the job's thread and returns how it ended. It must not touch
    // the job object: what it gives the owner goes through handOver().
    using Work = std::function<SiteOutcome(JobContext &)>;

    ~SiteJob() override;

    void start();
    // From the owner's thread; returns at once.
    void cancel();
    // Started, but still waiting at the gate for its turn.
    bool isWaiting() const;
    // Unique in the process: tells a job's rows and steps from another's,
    // even once the job is gone.
    quint64 id() const { return m_id; }
    // Waits for the thread, for tests and drivers (the window never waits).
    bool waitForThread(int ms);

signals:
    void ended(const SiteOutcome &outcome);

protected:
    // pool: where to borrow a connection from; null for one of the job's own.
    // gate: where to wait for a turn; null to start at once.
    SiteJob(const SiteConfig &config, ClientPool *pool, Work work, ReadGate *gate = nullptr, bool urgent = false);
    // On the owner's thread, just before ended().
    virtual void aboutToEnd(const SiteOutcome &) { }

private:
    friend class SiteJobs;
    struct Run;
    const std::unique_ptr<Run> m_run;
    std::unique_ptr<QThread> m_thread;
    ReadGate *const m_gate;
    const bool m_urgent;
    const quint64 m_id;
};

// Listing pages 0 to pages - 1, one after another; stops at the first failure.
class DirectFetch final : public SiteJob
{
    Q_OBJECT
public:
    DirectFetch(const SiteConfig &config, ClientPool *pool, int pages);

signals:
    void entryRead(const NumberEntry &entry);
    // Pages finished so far, after each page's entries.
    void pageDone(int pages);
};

// The messages the site shows for one number: read messages() in ended(),
// and the outcome's status and Retry-After after a refusal.
class MessageRead final : public SiteJob
{
    Q_OBJECT
public:
    const QString &number() const { return m_number; }
    // What the page gave; empty after a failure.
    const QList<MessageEntry> &messages() const { return m_messages; }
    // The site's clock at the answer; invalid when it gave none.
    const QDateTime &answeredAt() const { return m_answeredAt; }

private:
    // Every read waits at the site's gate: NumberSite::messageRead alone
    // makes them. Urgent reads go ahead of the others waiting there.
    friend class NumberSite;
    // number: as the job reports it; asked: as the site knows it. A read
    // with a refusal asks nothing, waits at no gate, and fails with it.
    MessageRead(const SiteConfig &config, ClientPool *pool, const QString &number, const QString &asked,
                const QString &link, ReadGate &gate, bool urgent, const QString &refusal = QString());

    const QString m_number;
    // Set on the owner's thread.
    QList<MessageEntry> m_messages;
    QDateTime m_answeredAt;
};

// Owns the jobs started through it: each goes once its thread is done;
// destroying the owner cancels every job and waits for them, so what they
// borrowed (the pool) must outlive it.
class SiteJobs : public QObject
{
    Q_OBJECT
public:
    SiteJobs() = default;
    ~SiteJobs() override;

    // Takes the job and starts it.
    template <typename Job>
    Job *start(std::unique_ptr<Job> job)
    {
        Job *started = job.get();
        adopt(std::move(job));
        return started;
    }
    void cancelAll();
    int count() const { return int(m_jobs.size()); }

private:
    void adopt(std::unique_ptr<SiteJob> job);

    std::vector<std::unique_ptr<SiteJob>> m_jobs;
};
