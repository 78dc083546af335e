#pragma once

#include "entries.h"
#include "numberscan.h"
#include "outcome.h"
#include "savednumbers.h"
#include "watchnews.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <optional>

class NumberSite;
class SiteClock;
class SiteJobs;

// What the watch knows of one saved number since the program started.
struct WatchedNumber
{
    enum class State { Unread, Read, Failed };
    State state = State::Unread;
    QDateTime newestAt;    // the newest message on the site's wall clock; invalid without one
    int newCount = 0;      // messages the user has not seen
    QString newestCode;    // of the newest new message
    QString newestService; // likewise
    QDateTime newestNewAt; // likewise, on the site's wall clock
    QString failure;       // why the last read failed
};

// Reads every saved number's page in the background while the program runs,
// through the site's gate behind every other read, and tells of messages the
// user has not seen. A number a reader shows is left to that reader.
class SavedWatch : public QObject
{
    Q_OBJECT
public:
    // A code that comes again weeks later is still there after minutes: each
    // number is read again this often, and no sooner, so that a watch of a
    // few numbers is a few requests an hour to the site.
    static constexpr int kRoundMs = 5 * 60 * 1000;
    // One watch read every 3 s at most, however long the list: people using
    // the site in a browser go first, and 500 saved numbers take 25 minutes
    // a round rather than a burst.
    static constexpr int kGapMs = 3000; // from one answer to the next request
    // After start-up, once the window is up and its first work done.
    static constexpr int kFirstRoundMs = 15000;

    enum class Status { Waiting, Reading, Paused, Stopped, Off };

    // Every page it reads teaches clock the site's time.
    SavedWatch(NumberSite &site, SiteJobs &jobs, SavedNumbers &saved, SiteClock &clock);
    ~SavedWatch() override;

    // For tests and benchmarks: the first round after firstMs, rounds
    // roundMs apart, reads gapMs apart.
    void setTimings(int firstMs, int roundMs, int gapMs);

    // The first round comes kFirstRoundMs later; never once switched off.
    void start();
    // For tests and benchmarks that want no watch read among their requests:
    // stopped, and start() does nothing from now on.
    void switchOff();
    // Ends the watch at once, with the request under way.
    void stop();
    // A round now, between rounds or after the site stopped the watch; not
    // during a round or a pause.
    void checkNow();

    // A reader for number is open, or has closed: while open, its reads
    // stand for the watch's.
    void lookingAt(const QString &number, bool open);
    // A reader showed number's page: all of it is seen.
    void userSaw(const QString &number, const QList<MessageEntry> &page);

    // null for a number the watch has not read.
    const WatchedNumber *watched(const QString &number) const;
    const SiteClock &clock() const { return m_clock; }

    Status status() const { return m_status; }
    // Rounds over since the program started.
    int rounds() const { return m_rounds; }
    QDateTime lastRoundEnded() const { return m_lastRoundEnded; }
    QDateTime nextRound() const { return m_nextRound; }
    QDateTime pausedUntil() const { return m_pausedUntil; }
    // The refusal that paused or stopped the watch.
    const SiteOutcome &why() const { return m_why; }

signals:
    void numberChanged(const QString &number);
    // A page the watch read, whatever it showed.
    void pageRead(const QString &number, const QList<MessageEntry> &page);
    // New messages on saved numbers in the current round: every number of
    // the round so far, the latest last.
    void news(const QList<WatchNews> &round);
    void statusChanged();

private:
    void startRound();
    void roundOver();
    void readNumber(const QString &number, const QList<MessageEntry> &page, const QDateTime &answeredUtc);
    void failedNumber(const QString &number, const SiteOutcome &outcome);
    // Numbers saved since: read soon, so that their page counts as seen.
    void savedChanged();
    void setStatus(Status status);
    QStringList toRead() const;

    SavedNumbers &m_saved;
    SiteClock &m_clock;
    NumberScan m_scan;
    int m_firstMs = kFirstRoundMs;
    int m_roundMs = kRoundMs;
    QTimer m_next;
    QHash<QString, WatchedNumber> m_numbers;
    QHash<QString, MessageMark> m_told; // alerted this run, before the file has it
    QHash<QString, int> m_looking;      // readers open per number
    QSet<QString> m_firstLooks;         // saved since the round began, asked for
    QList<WatchNews> m_round;
    Status m_status = Status::Off;
    bool m_roundRunning = false;
    bool m_switchedOff = false;
    int m_rounds = 0;
    QDateTime m_roundStarted;
    QDateTime m_lastRoundEnded;
    QDateTime m_nextRound;
    QDateTime m_pausedUntil;
    SiteOutcome m_why;
};
