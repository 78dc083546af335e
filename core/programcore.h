#pragma once

#include "coreclock.h"
#include "messagekeeper.h"
#include "messagerecord.h"
#include "numberfetcher.h"
#include "numberlist.h"
#include "numberscan.h"
#include "pickersession.h"
#include "readersession.h"
#include "savednumbers.h"
#include "savedwatch.h"
#include "siteclock.h"
#include "siteprofiles.h"
#include "systemwake.h"
#include "takeflow.h"
#include "takehistory.h"
#include "wakewatch.h"

#include <QObject>

#include <map>
#include <memory>

class UrlQueue;

// The program's work, made once when it starts and kept until it ends,
// beneath whatever window shows it: the site and its jobs, the numbers of the
// last collection and their check, the site's clock, the saved numbers'
// watch, the take flow, and the record of the saved numbers' messages.
// Windows take it by reference and read no page themselves: a reader tells
// the core it opened and closed, and the core reads its number's page again,
// each page going to the clock, the record, the watch, the take flow and up
// to the reader once. site() is for the core and for drivers that tune it.
class ProgramCore : public QObject
{
    Q_OBJECT
public:
    // qurl and saved outlive the core.
    ProgramCore(UrlQueue &qurl, SavedNumbers &saved, const SiteConfig &config = SiteConfig::builtIn(),
                const SiteDefaults &defaults = SiteDefaults());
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
    // Which profile the site is read by; the user's sites folder.
    SiteProfiles &profiles() { return m_profiles; }
    ProfileFolder &profileFolder() { return m_profileFolder; }
    WakeWatch &wakes() { return m_wakes; }
    // A site as its windows name it: its profile's name, or its id once it
    // is no longer read.
    QString siteName(const QString &id) const;

    // "挑选号码"'s numbers, checked, and the choice the take flow takes.
    PickerSession &picker() { return m_picker; }
    // Every take's outcome: those kept, loaded once, and this run's.
    TakeHistory &takes() { return m_takes; }

    // A direct fetch or a message read is on its way.
    bool isBusy() const { return m_fetcher.isFetching() || m_fetcher.isReading(); }
    bool isReading() const { return m_fetcher.isReading(); }
    // Whether a number may be read now: one read at a time, none once the
    // program is ending. Every window greys its reading by it.
    bool mayRead() const { return !m_stopped && !m_fetcher.isReading(); }
    // Reads a number's page, unless a read is on its way (false then), and
    // opens its reading (readerOpened) or says why not (readFailed). told,
    // when given, is the reading's first status line.
    bool read(const QString &number, const QString &told = QString());
    // How often an open reading reads its page again; for tests.
    void setReaderRefreshMs(int ms) { m_readerRefreshMs = ms; }
    // The reading open on number, or none.
    ReaderSession *reader(const QString &number) const;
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
    // A number's page was read: its reading opened, for a window to show
    // until the session closes. What it shows is seen, the take flow's wait
    // for it begins, and the page is read again every few seconds. A read of
    // a number whose reading is open goes to that session, which asks to
    // come forward.
    void readerOpened(ReaderSession *session);
    void readFailed(const QString &number, const SiteOutcome &outcome);
    // A site profile of the user's was refused: the box's text, and its details.
    void profileRefused(const QString &text, const QString &details);

private:
    // Every page read: the clock and the record learn from it.
    void pageRead(const QString &number, const QList<MessageEntry> &page, const QDateTime &answeredUtc);
    void openReader(const QString &number, const QList<MessageEntry> &page, const QDateTime &answeredUtc,
                    const QString &told);
    void readerClosed(const QString &number);

    SavedNumbers &m_saved;
    CoreClock m_time;
    // Before everything that reads pages, after them all when ending: the
    // last pages are written as it goes.
    MessageRecord m_record;
    MessageKeeper m_keeper;
    NumberList m_numbers;
    NumberFetcher m_fetcher;
    SiteClock m_clock;
    SiteProfiles m_profiles;
    ProfileFolder m_profileFolder;
    TakeHistory m_takes;
    SavedWatch m_watch;
    TakeFlow m_take;
    PickerSession m_picker;
    std::map<QString, ReaderSession *> m_readers; // by number, while open
    QHash<QString, QString> m_told;               // the first line of the reading a read will open
    int m_readerRefreshMs = ReaderSession::kRefreshMs;
    WakeWatch m_wakes;
    std::unique_ptr<SystemWake> m_systemWake;
    bool m_stopped = false;
};
