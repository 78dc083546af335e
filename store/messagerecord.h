#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "takes.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class HandOff;
struct sqlite3;

// One message of a saved number as the record keeps it.
struct KeptMessage
{
    QString number;
    QString time; // as the site wrote it
    QString at;   // the site's wall clock, "yyyy-MM-dd HH:mm:ss": the order; the time as written when unreadable
    QString text;
    QString service;    // who sent it, when the text names one
    QString code;       // the verification code in it, if any
    bool onPage = true; // on the number's page when it was last read
    qint64 id = 0;      // the record's own, once kept

    bool operator==(const KeptMessage &o) const
    {
        return number == o.number && time == o.time && at == o.at && text == o.text && service == o.service
            && code == o.code && onPage == o.onPage;
    }
};

// Which of the kept messages to show: one number's or all, and those whose
// text, service, code or number holds search (as typed: no wildcards).
struct RecordQuery
{
    QString number; // empty: every number
    QString search;
    bool operator==(const RecordQuery &o) const { return number == o.number && search == o.search; }
    bool operator!=(const RecordQuery &o) const { return !(*this == o); }
};

// How the record's file stands, as the user is to be told.
struct RecordState
{
    QString path;
    bool open = false;
    QString setAside;        // where a damaged file went, once
    QString damagedBecause;  // what was wrong with it
    QString readOnlyBecause; // a later version's file: read, never written
    QString writeFailure;    // why the last write failed; empty once one went well
    int unwritten = 0;       // pages held in memory until a write goes well
    qint64 bytes = 0;        // the database on disk, its log included
};

// Every message read for a saved number, kept in an SQLite database (WAL)
// beside the saved numbers. Its writes run on a thread of their own, in the
// order asked, and its queries on another, with a connection of their own,
// so that a search never waits for a write nor a write for a search; a query
// the user typed over is dropped, also while it runs. Answers come back on
// the owner's thread. A message is
// the same when its number, time and text are: it is kept once, whichever
// copy of the program read it. A page that cannot be written (a full disk,
// another copy holding the file too long) is held and written before the
// next one.
class MessageRecord : public QObject
{
    Q_OBJECT
public:
    // The schema this program writes; a file of a later one is not written.
    // 2: a number of a site other than the built-in one is kept as its key,
    // "number@site" (numberkey.h), which a build before sites would take for
    // a number of its own site.
    static constexpr int kVersion = 2;
    // How long a write waits for another copy of the program.
    static constexpr int kBusyWaitMs = 5000;
    // Pages held in memory at most while writes fail.
    static constexpr int kMaxUnwritten = 2000;

    using Rows = std::function<void(const QList<KeptMessage> &rows, bool atEnd)>;
    using Count = std::function<void(int count)>;
    using Written = std::function<void(const QString &error)>;
    // Asked on the record's thread before a query runs: true skips it (the
    // user typed on meanwhile).
    using Stale = std::function<bool()>;

    // messages.sqlite beside the saved numbers' file.
    static QString pathBeside(const QString &savedNumbersPath);

    // Opens (or makes) the file at once, on the record's thread.
    explicit MessageRecord(QString path, int busyWaitMs = kBusyWaitMs);
    // Finishes what was asked; held pages are tried once more.
    ~MessageRecord() override;

    const RecordState &state() const { return m_state; }
    // Messages kept per number, as of the last write.
    const QHash<QString, int> &counts() const { return m_counts; }
    int count(const QString &number) const { return m_counts.value(number); }

    // One page of number's messages as read now, newest first: new ones
    // are added, and only those on it count as on the page.
    void keep(const QString &number, const QList<KeptMessage> &page);
    void forget(const QString &number, Written done = {});
    // Up to limit rows of query, newest first, after the row after (none:
    // from the newest). done runs unless context has gone.
    void fetch(const RecordQuery &query, const KeptMessage *after, int limit, const QObject *context, Rows done,
               Stale stale = {});
    void countOf(const RecordQuery &query, const QObject *context, Count done, Stale stale = {});
    // Writes every row of query to file as CSV: UTF-8 with a byte-order
    // mark, every field quoted.
    void exportCsv(const RecordQuery &query, const QString &file, const QObject *context, Written done);
    // How a search finds its rows: chosen by how many rows may hold it, or,
    // for tests, always one way.
    enum class SearchWay { Chosen, Scan, Index };
    void setSearchWayForTests(SearchWay way) { m_searchWay = way; }

    // Keeps how a take ended, in order with the pages; held in memory while
    // it cannot be written, and tried again with the next.
    void keepTake(const KeptTake &take);
    using Takes = std::function<void(const QList<KeptTake> &takes)>;
    // Every take kept, oldest first; done runs unless context has gone.
    void loadTakes(const QObject *context, Takes done);
    // Runs after everything asked before it; for tests.
    void whenIdle(const QObject *context, std::function<void()> done);

signals:
    // A page was written (or a number forgotten): counts() and state() are new.
    void written(const QString &number);
    // state() changed: a failure came or went, a file was set aside.
    void stateChanged();

private:
    using Task = std::function<void()>;
    // A thread and the tasks it runs in order.
    struct Lane
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> tasks; // under mutex
        bool closing = false;   // under mutex
        std::thread thread;
    };
    void ask(Lane &lane, Task task);
    static void work(Lane &lane);
    static void stop(Lane &lane);
    // On the reading thread: runs a query unless stale, and stops it midway
    // once stale.
    bool beginRead(const Stale &stale);
    void endRead();
    // The query under way is to stop: the user typed over it.
    bool readStopped() const;
    // How many rows may hold search, counted up to enough at most.
    int candidatesOf(const QString &search, int enough);
    // Up to limit rows of query after after; complete unless stopped.
    QList<KeptMessage> select(const RecordQuery &query, const KeptMessage *after, int limit, bool &complete);
    // On the writing thread:
    // Opens the file, or sets a damaged one aside and starts a new one; the
    // steps of it, each an SQLite result code.
    void openFile();
    int openOnce(QString &damaged);
    int readVersion(int &version);
    int useWal();
    void openReadOnly(int version);
    int checkIntact(QString &damaged);
    int makeSchema(int version);
    bool setAside(const QString &why);
    void countMessages();
    // Open, and not a later version's; error says why not.
    bool writable(QString &error) const;
    bool writePage(const QString &number, const QList<KeptMessage> &page, QString &error);
    // The held takes, in one transaction; they stay held when it fails.
    bool writeTakes(QString &error);
    void post(const QObject *context, std::function<void()> call);
    void reportState();

    HandOff *m_handOff = nullptr; // answers to the owner's thread
    RecordState m_state;          // the owner's copy
    QHash<QString, int> m_counts; // the owner's copy

    const QString m_path;
    const int m_busyWaitMs;
    std::atomic<SearchWay> m_searchWay{SearchWay::Chosen};
    // Touched on the writing thread only.
    sqlite3 *m_db = nullptr;
    RecordState m_threadState;
    struct Held
    {
        QString number;
        QList<KeptMessage> page;
    };
    std::deque<Held> m_held;
    std::deque<KeptTake> m_heldTakes;
    QSet<QString> m_written; // numbers written since the counts were last read
    // Touched on the reading thread only.
    sqlite3 *m_readDb = nullptr;
    Stale m_readStale; // the query running now

    Lane m_writes;
    Lane m_reads;
};

// A CSV field: quoted, quotes doubled.
QString csvField(const QString &text);
