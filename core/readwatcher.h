#pragma once

#include "entries.h"
#include "outcome.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class MessageRead;
class MessageSource;
class SiteJobs;

// Reads one number's page again and again while it runs, one request at a
// time: refreshMs after start() and after each good read, longer after
// failures in a row (refreshDelay). Its jobs are site's, owned by jobs; both
// outlive the watcher.
class ReadWatcher : public QObject
{
    Q_OBJECT
public:
    ReadWatcher(MessageSource &site, SiteJobs &jobs, const QString &number, int refreshMs);
    ~ReadWatcher() override;

    // The wait before the next read after that many failures in a row:
    // refreshMs after a good read, then 2, 4 and 8 times it, then 12 times.
    static int refreshDelay(int failuresInARow, int refreshMs);

    // Starts waiting for the first read, unless it runs already.
    void start();
    // Ends the wait, and the request under way with it.
    void stop();
    // The wait before the next read, or -1 while a read is on its way or the
    // watcher is stopped.
    int nextRefreshMs() const;

signals:
    // answeredUtc: the site's clock at the answer.
    void read(const QList<MessageEntry> &messages, const QDateTime &answeredUtc);
    // A read failed; the next comes in nextMs.
    void failed(const SiteOutcome &outcome, int nextMs);

private:
    void refresh();
    void ended(const QList<MessageEntry> &messages, const SiteOutcome &outcome, const QDateTime &answeredUtc);

    MessageSource &m_site;
    SiteJobs &m_jobs;
    const QString m_number;
    const int m_refreshMs;
    QPointer<MessageRead> m_read; // waiting at the gate or under way
    QTimer m_refresh;
    int m_failures = 0;
};
