#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// A number the user kept, with what they noted about it.
struct SavedNumber
{
    QString number;
    QString status;
    QString country;
    QDateTime savedAt; // UTC
    QString note;

    bool operator==(const SavedNumber &o) const
    {
        return number == o.number && status == o.status && country == o.country && savedAt == o.savedAt
            && note == o.note;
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

// The numbers the user saved, newest first, in one JSON file that every change
// rewrites whole through QSaveFile, so that a crash leaves the old content or
// the new. A change locks the file, reads it again, edits and writes it, so
// that copies of the program running at once keep each other's changes.
class SavedNumbers : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFormat = 1;
    // Long enough for another copy's write, short enough not to hang the window.
    static constexpr int kLockWaitMs = 3000;

    // saved-numbers.json in the user's application-data folder.
    static QString defaultPath();

    explicit SavedNumbers(QString path);

    const QString &path() const { return m_path; }
    const QList<SavedNumber> &numbers() const { return m_numbers; }

    // Reads the file as it is now. Waits up to lockWaitMs for another copy's
    // lock; without it the file is still read (every write replaces it whole),
    // but a damaged one is left where it is and the load fails as Locked.
    StoreOutcome load(int lockWaitMs = kLockWaitMs);
    // Saves a number; one saved already keeps its time and note and takes the
    // new status and country.
    StoreOutcome save(const QString &number, const QString &status, const QString &country,
                      const QDateTime &now = QDateTime::currentDateTimeUtc());
    StoreOutcome setNote(const QString &number, const QString &note);
    StoreOutcome remove(const QString &number);

signals:
    // numbers() changed: by a change of ours, or a load that found another
    // copy's.
    void changed();

private:
    void take(const QList<SavedNumber> &list);

    // Under the lock: reads the file (moving a damaged one aside), lets edit
    // change the list and writes it when edit says it changed.
    StoreOutcome change(const std::function<bool(QList<SavedNumber> &)> &edit);
    // Reads the file into list; a damaged one is moved aside.
    StoreOutcome readInto(QList<SavedNumber> &list, bool mayMoveAside);
    StoreOutcome write(const QList<SavedNumber> &list);

    QString m_path;
    QList<SavedNumber> m_numbers;
};
