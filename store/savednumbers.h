#pragma once

#include "savedfile.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class HandOff;

// The numbers the user saved, newest first, as the window shows them. Every
// read and change of the file runs on a thread of the store's own, in the
// order asked, so that no lock wait for another copy holds up the window;
// while that copy keeps the lock, a change is tried again until it is
// written. Changes asked for meanwhile are written together. What a change
// comes to reaches done on the thread that owns the store (the window's),
// once it is written (or has failed), after numbers() shows it.
class SavedNumbers : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFormat = SavedFile::kFormat;
    using Done = std::function<void(const StoreOutcome &)>;

    // saved-numbers.json in the user's application-data folder.
    static QString defaultPath();
    // done, unless context has gone by then.
    static Done unlessGone(const QObject *context, Done done);

    explicit SavedNumbers(QString path);
    // Waits for the change under way and writes what is still asked for,
    // while another copy holds the file as long as its lock can stand (the
    // stale-lock time and one lock wait): a change the user made is not lost
    // when the program closes right after it.
    ~SavedNumbers() override;

    const QString &path() const { return m_file.path(); }
    // settings.ini beside the file: the program's settings live with its data.
    QString settingsPath() const;
    const QList<SavedNumber> &numbers() const { return m_numbers; }
    // The saved number, or null; valid until numbers() next changes.
    const SavedNumber *find(const QString &number) const;

    // Reads the file as it is now. While another copy holds a file that
    // reads as damaged (it may be replacing it), waits for it, up to the time
    // after which a killed copy's lock counts as stale.
    void load(Done done = {});
    // Saves a number; one saved already keeps its time and note and takes the
    // new status and country.
    void save(const QString &number, const QString &status, const QString &country, Done done = {},
              const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The same, keeping the number's link (where the site's message page is
    // found by it).
    void save(const QString &number, const QString &status, const QString &country, const QString &link, Done done,
              const QDateTime &now = QDateTime::currentDateTimeUtc());
    void setNote(const QString &number, const QString &note, Done done = {});
    // Saves a number used for service: service goes into its note, after
    // what the note says, unless the note names it already.
    void saveUsedFor(const QString &number, const QString &status, const QString &country, const QString &service,
                     const QString &link, Done done = {}, const QDateTime &now = QDateTime::currentDateTimeUtc());
    void remove(const QString &number, Done done = {});
    // The user has seen, or been told of, the messages up to mark. Of two
    // marks, in this copy or another's, the later message's stays.
    void markSeen(const QString &number, const MessageMark &mark);
    void markAlerted(const QString &number, const MessageMark &mark);
    // Reads and changes asked for and not yet done.
    int pending() const { return m_pending; }

signals:
    // What the list shows changed (number, status, country, time, note): by
    // a change of ours, or a read that found another copy's.
    void changed();

private:
    struct Task
    {
        SavedFile::Edit edit; // null for a read
        Done done;
    };
    void ask(SavedFile::Edit edit, Done done);
    void work();
    void take(const QList<SavedNumber> &list);

    const SavedFile m_file;
    QList<SavedNumber> m_numbers;
    QHash<QString, int> m_index; // number -> place in m_numbers
    int m_pending = 0;
    HandOff *m_handOff; // the worker's answers, in order, on the owner's thread

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;                              // under m_mutex
    bool m_closing = false;                                // under m_mutex
    std::chrono::steady_clock::time_point m_closingGiveUp; // under m_mutex, once closing
    std::thread m_worker;
};
