#pragma once

#include "entries.h"
#include "outcome.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <vector>

class MessageRead;
class NumberSite;
class SiteJobs;

// Reads the message pages of a list of numbers in the background, through
// the site's gate, as the number picker asks. A refusal that says "too many"
// (429, 503) pauses the whole scan for the time the site asks (at most
// kMaxPauseS, kDefaultPauseS when it does not say), then the refused number
// is read again. Another refusal (403, other 5xx) fails its number and pauses
// the scan for kDefaultPauseS. kRefusalsToStop refusals in a row stop it.
// Any other failure fails its number alone.
class NumberScan : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultPauseS = 30;
    static constexpr int kMaxPauseS = 120;
    static constexpr int kRefusalsToStop = 3;

    // site and jobs outlive the scan; its reads wait at the site's gate.
    // With gapMs, it asks for one read at a time, each gapMs after the one
    // before has ended.
    NumberScan(NumberSite &site, SiteJobs &jobs, int gapMs = 0);
    ~NumberScan() override;

    // Cancels the scan under way, every request of it, and reads numbers in
    // order.
    void start(const QStringList &numbers);
    // Reads these (of the scan's, not yet read) before the others.
    void putFirst(const QStringList &numbers);
    // Reads these too, after the others; a scan that is over starts again.
    void append(const QStringList &numbers);
    // Does not read number after all, unless its request is out already.
    void remove(const QString &number);
    void cancel();
    bool isRunning() const { return m_running; }
    void setGap(int gapMs) { m_gapMs = gapMs; }
    int gap() const { return m_gapMs; }

signals:
    // answeredUtc: the site's clock at the answer, invalid when it gave none.
    void numberRead(const QString &number, const QList<MessageEntry> &messages, const QDateTime &answeredUtc);
    void numberFailed(const QString &number, const SiteOutcome &outcome);
    void paused(const QDateTime &until, const SiteOutcome &why);
    // The pause is over and the scan goes on.
    void resumed();
    void stopped(const SiteOutcome &why);
    // Every number read or failed.
    void finished();

private:
    // Puts reads at the gate while the scan may go on.
    void resume();
    // Takes back the reads still waiting at the gate.
    void holdWaiting();
    void ended(MessageRead *read, const SiteOutcome &outcome);
    void checkFinished();

    NumberSite &m_site;
    SiteJobs &m_jobs;
    std::deque<QString> m_todo;                 // not yet asked for: in order, the chosen first
    std::vector<QPointer<MessageRead>> m_reads; // asked for: waiting at the gate or under way
    int m_refusalsInARow = 0;
    QTimer m_pause;
    int m_gapMs;
    QTimer m_gap; // until the next read may be asked for
    bool m_running = false;
};
