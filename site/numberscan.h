#pragma once

#include "entries.h"
#include "outcome.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class MessageRead;
class MessageSource;
class SiteJobs;

// How long a scan waits for the site, and when it gives up. The defaults are
// the picker's: a user waits for it, so it gives up after a few refusals.
struct ScanPatience
{
    // A refusal that says how long (Retry-After) is followed, within these.
    int minPauseMs = 1000;
    int maxAskedPauseMs = 120 * 1000;
    // A refusal that does not say: this long, doubled refusal after refusal
    // up to maxPauseMs.
    int firstPauseMs = 30 * 1000;
    int maxPauseMs = 30 * 1000;
    // Refusals in a row that stop the scan; 0: it never stops.
    int refusalsToStop = 3;
    // A page that cannot be reached (connection, TLS, time-out) is read
    // again after a back-off, up to triesEach times, rather than failed at once.
    bool retryUnreachable = false;
    int triesEach = 3;
    int firstRetryMs = 5000;
    // With up to a third more of jitter, a retry comes within a minute of
    // the network's return.
    int maxRetryMs = 40 * 1000;
    // Unreachable for this long, retries are this far apart.
    int longOutageMs = 60 * 60 * 1000;
    int longRetryMs = 5 * 60 * 1000;
};

// How long to pause after the refusalsInARow-th refusal in a row; retryAfterS
// is what the site asked (-1: nothing). jitter in [0, 1) spreads the waits of
// many clients.
int refusalPauseMs(const ScanPatience &patience, int retryAfterS, int refusalsInARow, double jitter);
// How long to wait before the next try after the failuresInARow-th page in a
// row that could not be reached, unreachable for unreachableMs by then.
int unreachableRetryMs(const ScanPatience &patience, int failuresInARow, qint64 unreachableMs, double jitter);
// Failures that say the site cannot be reached from here now, rather than
// anything about the page.
bool isUnreachable(SiteError error);

// Reads the message pages of a list of numbers in the background, through
// each one's site's gate, as the number picker and the saved numbers' watch
// ask. A refusal pauses the scan's reads of that site (see ScanPatience),
// and its other sites' numbers go on; one that says "too many"
// (429, 503) has its number read again after it, another (403, other 5xx)
// fails its number. Any other failure fails its number alone, but for a page
// that cannot be reached when the patience says to try again.
class NumberScan : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRefusalsToStop = ScanPatience{}.refusalsToStop;

    // site and jobs outlive the scan; its reads wait at the site's gate.
    // With gapMs, it asks for one read at a time, each gapMs after the one
    // before has ended.
    NumberScan(MessageSource &site, SiteJobs &jobs, int gapMs = 0, const ScanPatience &patience = {});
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
    // Ends a pause of the scan's own now; not one the site asked for.
    void resumeNow();
    bool isRunning() const { return m_running; }
    // A site's reads are paused; the longest of the pauses.
    bool isPaused() const;
    int pauseRemainingMs() const;
    // A pause under way is the length its site asked for (Retry-After).
    bool isPausedBySite() const;
    // Pages in a row that could not be reached, up to the last answer, of
    // the site furthest out of reach.
    int unreachableInARow() const;
    // How long the next try waits while that site cannot be reached.
    int nextRetryMs() const;
    void setPatience(const ScanPatience &patience) { m_patience = patience; }
    const ScanPatience &patience() const { return m_patience; }
    void setGap(int gapMs) { m_gapMs = gapMs; }
    // Where its time comes from: the wall clock of paused(), and a steady
    // one for how long the site has been out of reach.
    void setClock(std::function<QDateTime()> now, std::function<qint64()> steadyMs);
    int gap() const { return m_gapMs; }

signals:
    // answeredUtc: the site's clock at the answer, invalid when it gave none.
    void numberRead(const QString &number, const QList<MessageEntry> &messages, const QDateTime &answeredUtc);
    void numberFailed(const QString &number, const SiteOutcome &outcome);
    // A site's reads pause (site: its id, numberkey.h).
    void paused(const QDateTime &until, const SiteOutcome &why, const QString &site);
    // The pause is over and the scan goes on.
    void resumed();
    void stopped(const SiteOutcome &why);
    // Every number read or failed.
    void finished();

private:
    // Puts reads at the gate while the scan may go on.
    void resume();
    // What the scan knows of one site's answers (by its id, numberkey.h).
    struct Site
    {
        QTimer pause;
        bool pauseAsked = false;
        int refusalsInARow = 0;
        int unreachableInARow = 0;
        qint64 unreachableSinceMs = 0; // on m_steadyMs, while unreachable
    };
    Site &site(const QString &id);
    const Site *furthestOutOfReach() const;
    // Takes back the site's reads still waiting at the gate.
    void holdWaiting(const QString &site);
    void ended(MessageRead *read, const SiteOutcome &outcome);
    // Holds the site's reads not yet let through and waits ms.
    void pauseFor(const QString &site, int ms, bool asked, const SiteOutcome &why);
    // The site's numbers fail with why; the others go on.
    void dropSite(const QString &site, const SiteOutcome &why);
    void checkFinished();

    MessageSource &m_site;
    SiteJobs &m_jobs;
    std::deque<QString> m_todo;                 // not yet asked for: in order, the chosen first
    std::vector<QPointer<MessageRead>> m_reads; // asked for: waiting at the gate or under way
    ScanPatience m_patience;
    std::map<QString, std::unique_ptr<Site>> m_sites;
    std::function<QDateTime()> m_now;
    std::function<qint64()> m_steadyMs;
    QHash<QString, int> m_tries; // unreachable tries of the numbers still to read
    int m_gapMs;
    QTimer m_gap; // until the next read may be asked for
    bool m_running = false;
};
