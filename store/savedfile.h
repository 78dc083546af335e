#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

// Which message of a number the user has seen last (or was told of last):
// its time as the site wrote it and a hash of its text and time. An empty
// hash with isSet means a page with no message.
struct MessageMark
{
    bool isSet = false;
    QString time;
    QString hash;

    bool operator==(const MessageMark &o) const { return isSet == o.isSet && time == o.time && hash == o.hash; }
    bool operator!=(const MessageMark &o) const { return !(*this == o); }
};

// A number the user kept, with what they noted about it.
struct SavedNumber
{
    QString number;
    QString status;
    QString country;
    QDateTime savedAt; // UTC
    QString note;
    MessageMark seen;    // the newest message the user has looked at
    MessageMark alerted; // the newest message the user was told of
    QJsonObject rest;    // fields a later version wrote, kept as they were
    QString link = {};   // its link on the listing, where the site's message page is found by it

    // What the list shows of it, marks aside.
    bool sameShown(const SavedNumber &o) const
    {
        return number == o.number && status == o.status && country == o.country && savedAt == o.savedAt
            && note == o.note;
    }
    bool operator==(const SavedNumber &o) const
    {
        return sameShown(o) && seen == o.seen && alerted == o.alerted && rest == o.rest && link == o.link;
    }
};

enum class StoreError {
    None,
    Locked,     // another copy of the program held the file too long
    Unwritable, // the folder or the file could not be written, or a damaged file not moved aside
};

// What a load or a change came to. A file that could not be read is moved to
// setAside, never written over, and the list starts empty: that alone is no
// failure, but the user is to be told.
struct StoreOutcome
{
    StoreError error = StoreError::None;
    QString reason;
    QString setAside;       // where a damaged file went
    QString damagedBecause; // what was wrong with it
    bool ok() const { return error == StoreError::None; }
};

// The saved-numbers file itself: one JSON document that every change rewrites
// whole through QSaveFile, so that a crash leaves the old content or the new.
// A change locks the file, reads it again, edits and writes it, so that
// copies of the program running at once keep each other's changes. Fields
// this version does not know are kept. Blocks for the lock: never on the GUI
// thread. Any thread; it holds nothing but the path.
class SavedFile
{
public:
    static constexpr int kFormat = 1;
    // Long enough for another copy's write; a change holds the lock for
    // milliseconds.
    static constexpr int kLockWaitMs = 3000;
    // A copy killed between making the lock file and writing its owner into
    // it leaves it empty, and such a lock counts as stale only after this.
    static constexpr int kStaleLockMs = 10000;

    using Edit = std::function<bool(QList<SavedNumber> &)>;

    explicit SavedFile(QString path);
    const QString &path() const { return m_path; }

    // The file as it is now, newest first. Waits up to lockWaitMs for another
    // copy's lock; without it the file is still read (every write replaces it
    // whole), but a damaged one is left where it is and the read fails as
    // Locked.
    StoreOutcome read(QList<SavedNumber> &list, int lockWaitMs = kLockWaitMs) const;
    // Under the lock: reads the file (moving a damaged one aside), lets each
    // edit change the list, and writes it once when one says it changed.
    // list is the file's content afterwards, or as read when the write failed.
    StoreOutcome change(const std::vector<Edit> &edits, QList<SavedNumber> &list, int lockWaitMs = kLockWaitMs) const;

private:
    StoreOutcome readInto(QList<SavedNumber> &list, QJsonObject &rest, bool mayMoveAside) const;
    StoreOutcome write(const QList<SavedNumber> &list, const QJsonObject &rest) const;

    QString m_path;
};
