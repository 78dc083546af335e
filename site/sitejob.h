#pragma once

#include "entries.h"
#include "outcome.h"
#include "siteconfig.h"

#include <QList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class HandOff;
class NumberSite;
class PageClient;

// One piece of work against the site on a thread of its own. The object lives
// on its owner's thread; everything the job produces reaches the owner there,
// as signals in the order the job made them, ending with exactly one ended()
// once the job has let go of its connection. What arrives in a burst is
// handed on in slices of about kSliceMs, so that the owner's thread paints and
// takes input in between.
// cancel() ends the job's request within a fraction of a second and drops all
// it has not yet handed over: after it, no signal comes. Destroying a job
// cancels it and waits for its thread; a job must not be destroyed from one
// of its own signals (see deleteWhenDone()).
class SiteJob : public QThread
{
    Q_OBJECT
public:
    static constexpr qint64 kSliceMs = 8;

    ~SiteJob() override;

    // From the owner's thread; returns at once.
    void cancel();
    bool isCancelled() const { return m_cancel.load(); }
    // The job deletes itself once its thread has finished and ended() has
    // been delivered, or it was cancelled. (On QThread::finished alone would
    // be too soon: what the thread handed over last may still be on its way.)
    void deleteWhenDone();

signals:
    void ended(const SiteOutcome &outcome);

protected:
    // lender: where to borrow a connection from; null for one of the job's own.
    SiteJob(const SiteConfig &config, NumberSite *lender, QObject *parent);

    // Cancels and waits for the thread. Every subclass calls it first in its
    // destructor, while the members its run() uses still exist.
    void stop();

    // For run(), on the job's thread.
    bool stopRequested() const { return isCancelled() || isInterruptionRequested(); }
    std::unique_ptr<PageClient> takeClient();
    void releaseClient(std::unique_ptr<PageClient> client);
    // Runs call on the owner's thread, after every call handed over before
    // it, unless the job is cancelled by then.
    void handOver(std::function<void()> call);

    const SiteConfig config;

private:
    // On the owner's thread: runs what has arrived, for one slice at most,
    // in an event of its own.
    void queueRun();
    void runArrived();

    void deleteIfDone();

    std::deque<std::function<void()>> m_arrived;
    QTimer m_continue; // the next slice, after the events pending
    bool m_runQueued = false;
    bool m_deleteWhenDone = false;
    bool m_threadFinished = false;
    bool m_endDelivered = false;
    std::atomic<bool> m_cancel{false};
    NumberSite *const m_lender;
    HandOff *const m_handOff;
};

// Listing pages 0 to pages - 1, one after another; stops at the first failure.
class DirectFetch : public SiteJob
{
    Q_OBJECT
public:
    DirectFetch(NumberSite &site, int pages, QObject *parent = nullptr);
    ~DirectFetch() override;

signals:
    void entryRead(const NumberEntry &entry);
    // After the page's entries.
    void pageRead(int page);

protected:
    void run() override;

private:
    const int m_pages;
};

// The messages the site shows for one number.
class MessageRead : public SiteJob
{
    Q_OBJECT
public:
    MessageRead(NumberSite &site, const QString &number, QObject *parent = nullptr);
    ~MessageRead() override;

    // What the page gave, for whoever takes ended(); empty after a failure.
    const QList<MessageEntry> &messages() const { return m_messages; }

signals:
    void messagesRead(const QString &number, const QList<MessageEntry> &messages);

protected:
    void run() override;

private:
    const QString m_number;
    QList<MessageEntry> m_messages; // on the owner's thread
};
