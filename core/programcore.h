#pragma once

#include "coreclock.h"
#include "messagekeeper.h"
#include "messagerecord.h"
#include "numberfetcher.h"
#include "numberlist.h"
#include "numberscan.h"
#include "readwatcher.h"
#include "savednumbers.h"
#include "savedwatch.h"
#include "siteclock.h"
#include "systemwake.h"
#include "takeflow.h"
#include "wakewatch.h"

#include <QObject>

class UrlQueue;

// The program's work, made once when it starts and kept until it ends,
// beneath whatever window shows it: the site and its jobs, the numbers of the
// last collection, the site's clock, the saved numbers' watch and the take
// flow, and the record of the saved numbers' messages. Windows take it by
// reference; none makes or owns a site, nor reaches it through site(),
// which is for the core and for drivers that tune it: a window that reads
// pages of its own asks the core for a scan or a watcher, and owns that.
class ProgramCore : public QObject
{
    Q_OBJECT
public:
    // qurl and saved outlive the core.
    ProgramCore(UrlQueue &qurl, SavedNumbers &saved, const SiteConfig &config = SiteConfig::builtIn());
    ~ProgramCore() override;

    NumberSite &site() { return m_fetcher.site(); }
    SiteJobs &jobs() { return m_fetcher.jobs(); }
    NumberFetcher &fetcher() { return m_fetcher; }
    NumberList &numbers() { return m_numbers; }
    SiteClock &clock() { return m_clock; }
    SavedNumbers &saved() { return m_saved; }
    SavedWatch &watch() { return m_watch; }
    TakeFlow &take() { return m_take; }
    MessageRecord &record() { return m_record; }
    CoreClock &time() { return m_time; }
    WakeWatch &wakes() { return m_wakes; }

    // A scan of numbers' pages on the core's site, for its owner to run and end.
    std::unique_ptr<NumberScan> newScan(int gapMs = 0);
    // Reads number's page again every refreshMs while its owner lets it.
    std::unique_ptr<ReadWatcher> newReadWatcher(const QString &number, int refreshMs);

    // A direct fetch or a message read is on its way.
    bool isBusy() const { return m_fetcher.isFetching() || m_fetcher.isReading(); }
    bool isReading() const { return m_fetcher.isReading(); }
    // Reads a number's page, unless a read is on its way: false then.
    bool read(const QString &number);
    // A reader read number's page again, or shows it first: the clock, the
    // watch and the take flow learn from it.
    void pageShown(const QString &number, const QList<MessageEntry> &page, const QDateTime &answeredUtc);
    // Any other page read, by the picker say: the clock and the record learn from it.
    void pageRead(const QString &number, const QList<MessageEntry> &page, const QDateTime &answeredUtc);
    // Once the window is up: the saved numbers are read (loaded tells how
    // that went), and the watch begins.
    void start(SavedNumbers::Done loaded);
    // Nothing more is fetched or watched: the program is ending.
    void stop();
    // The program's own start listens to the system for its resumes too.
    void listenForSystemWake();
    // The computer woke up or its clock was set.
    void wokeUp();
    bool isStopped() const { return m_stopped; }

signals:
    // Whether a read or a direct fetch is on its way changed.
    void busyChanged();
    void messagesRead(const QString &number, const QList<MessageEntry> &messages, const SiteOutcome &outcome);

private:
    SavedNumbers &m_saved;
    CoreClock m_time;
    // Before everything that reads pages, after them all when ending: the
    // last pages are written as it goes.
    MessageRecord m_record;
    MessageKeeper m_keeper;
    NumberList m_numbers;
    NumberFetcher m_fetcher;
    SiteClock m_clock;
    SavedWatch m_watch;
    TakeFlow m_take;
    WakeWatch m_wakes;
    std::unique_ptr<SystemWake> m_systemWake;
    bool m_stopped = false;
};
