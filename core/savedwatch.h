#pragma once

#include "coreclock.h"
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
#include <functional>
#include <map>

#include <optional>

class MessageSource;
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
// It never stops by itself: a refusal pauses it as long as the site asks (or
// longer and longer when it does not say), a site it cannot reach is tried
// again and again with a back-off, and what holds it up is its state line.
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
    // After a wake, for the network to come back first.
    static constexpr int kWakeGraceMs = 5000;
    // Unable to read this long, the user is told once.
    static constexpr int kHeldTellMs = 30 * 60 * 1000;
    // A weeks-long watch: the site's Retry-After up to an hour, a refusal
    // that says nothing half a minute doubled up to 30 minutes, and a site
    // out of reach tried again within a minute for an hour and a quarter,
    // then every round.
    static ScanPatience patience();

    enum class Status { Waiting, Reading, Paused, Off };

    // Every page it reads teaches siteClock the site's time; time is time's.
    SavedWatch(MessageSource &site, SiteJobs &jobs, SavedNumbers &saved, SiteClock &siteClock, const CoreClock &time);
    ~SavedWatch() override;

    // For tests and benchmarks: the first round after firstMs, rounds
    // roundMs apart, reads gapMs apart.
    void setTimings(int firstMs, int roundMs, int gapMs);
    // Likewise: the back-off, the wake's grace and when a hold-up is told.
    void setPatience(const ScanPatience &patience, int wakeGraceMs, int heldTellMs);

    // The first round comes kFirstRoundMs later; never once switched off.
    void start();
    // For tests and benchmarks that want no watch read among their requests:
    // stopped, and start() does nothing from now on.
    void switchOff();
    // Ends the watch at once, with the request under way.
    void stop();
    // A round now, or the back-off's wait ended now; not against the
    // site's own Retry-After, nor while a read is on its way anyway.
    void checkNow();
    bool canCheckNow() const;
    // The computer woke up or its clock was set: connections are gone, the
    // network may be a moment behind. Reads after the grace.
    void wokeUp();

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
    // What failed since the last page read; ok() while none did.
    const SiteOutcome &holdUp() const { return m_holdUp; }
    // How a hold-up names a site other than the built-in one.
    void setSiteNames(std::function<QString(const QString &id)> nameOf) { m_siteName = std::move(nameOf); }
    bool cannotRead() const { return !m_holdUp.ok(); }
    // The watch's state in one line, for the tray and the list.
    QString stateLine() const;
    // Pages read since the program started.
    int reads() const { return m_reads; }

signals:
    void numberChanged(const QString &number);
    // A page the watch read, whatever it showed.
    void pageRead(const QString &number, const QList<MessageEntry> &page);
    // New messages on saved numbers in the current round: every number of
    // the round so far, the latest last.
    void news(const QList<WatchNews> &round);
    // Status, hold-up or the times of the state line changed.
    void statusChanged();
    // Unable to read for kHeldTellMs: once until a page is read again.
    void heldUp(const QString &line);

private:
    void startRound();
    void roundOver();
    void readNumber(const QString &number, const QList<MessageEntry> &page, const QDateTime &answeredUtc);
    void failedNumber(const QString &number, const SiteOutcome &outcome);
    // Numbers saved since: read soon, so that their page counts as seen.
    void savedChanged();
    void setStatus(Status status);
    // What holds the watch up at a site (none: ok); the watch is held up
    // while any site is, and says which.
    void setHoldUp(const QString &site, const SiteOutcome &why);
    QStringList toRead() const;

    SavedNumbers &m_saved;
    SiteClock &m_clock;
    const CoreClock &m_time;
    NumberScan m_scan;
    int m_firstMs = kFirstRoundMs;
    int m_roundMs = kRoundMs;
    int m_wakeGraceMs = kWakeGraceMs;
    QTimer m_next;
    QTimer m_wake; // the grace after a wake
    QTimer m_tellHeld;
    bool m_toldHeld = false;
    SiteOutcome m_holdUp;
    std::map<QString, SiteOutcome> m_holdUps; // by site id, the built-in site first
    QString m_holdUpSite;                     // m_holdUp's site's name; empty for the built-in site
    std::function<QString(const QString &)> m_siteName;
    int m_reads = 0;
    QHash<QString, WatchedNumber> m_numbers;
    QHash<QString, MessageMark> m_told; // alerted this run, before the file has it
    QHash<QString, int> m_looking;      // readers open per number
    QSet<QString> m_firstLooks;         // saved since the round began, asked for
    QList<WatchNews> m_round;
    Status m_status = Status::Off;
    bool m_roundRunning = false;
    bool m_switchedOff = false;
    int m_rounds = 0;
    qint64 m_roundStartedMs = 0; // on the steady clock
    QDateTime m_lastRoundEnded;
    QDateTime m_lastRead;
    QDateTime m_nextRound;
    QDateTime m_pausedUntil;
};
