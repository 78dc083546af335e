#include "savednumbers.h"

#include "handoff.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {

// A read that finds a damaged file while another copy holds the lock tries
// again this often, until that copy's lock would count as stale.
constexpr int kReadRetryMs = 200;

// The site writes "2026-12-15 10:01:00", sometimes with "/": in that form
// the later time sorts last.
QString sortable(const QString &siteTime)
{
    // As text "/" sorts after "-", so without this "2026/01/02" would count as later than
    // "2026-12-15".
    return QString(siteTime).replace(QLatin1Char('/'), QLatin1Char('-'));
}

// Whether mark should replace old: it is of a message at least as late.
bool replaces(const MessageMark &mark, const MessageMark &old)
{
    // At equal times the new mark wins, since two messages can share a second and differ only in
    // hash. A mark with an empty time does not replace one that has a time.
    return mark.isSet && mark != old && (!old.isSet || sortable(mark.time) >= sortable(old.time));
}

// The edit runs later on the worker, against the list just read from the file, so a later mark
// written by another copy is not set back. It returns false, and causes no write, when the number
// is no longer saved.
SavedFile::Edit markEdit(const QString &number, const MessageMark &mark, MessageMark SavedNumber::*which)
{
    return [number, mark, which](QList<SavedNumber> &list) {
        for (SavedNumber &n : list) {
            if (n.number == number) {
                if (!replaces(mark, n.*which))
                    return false;
                n.*which = mark;
                return true;
            }
        }
        return false;
    };
}

} // namespace

QString SavedNumbers::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("saved-numbers.json"));
}

QString SavedNumbers::settingsPath() const
{
    return QFileInfo(path()).dir().filePath(QStringLiteral("settings.ini"));
}

SavedNumbers::Done SavedNumbers::unlessGone(const QObject *context, Done done)
{
    // The context is looked at when the outcome arrives, not when the task is asked: if it was
    // destroyed meanwhile, done is dropped.
    return [context = QPointer<const QObject>(context), done = std::move(done)](const StoreOutcome &outcome) {
        if (context && done)
            done(outcome);
    };
}

SavedNumbers::SavedNumbers(QString path)
    : m_file(std::move(path))
    , m_handOff(new HandOff(this))
{
    // Started in the body, when the members the worker uses have all been constructed.
    m_worker = std::thread([this] { work(); });
}

SavedNumbers::~SavedNumbers()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
        // As long as another copy's lock can stand: a killed copy's goes
        // stale by then.
        m_closingGiveUp = std::chrono::steady_clock::now()
            + std::chrono::milliseconds(SavedFile::kStaleLockMs + SavedFile::kLockWaitMs);
    }
    m_wake.notify_one();
    m_worker.join();
}

const SavedNumber *SavedNumbers::find(const QString &number) const
{
    const auto at = m_index.constFind(number);
    // The pointer leads into m_numbers and is good only until take replaces the list.
    return at == m_index.constEnd() ? nullptr : &m_numbers[*at];
}

void SavedNumbers::ask(SavedFile::Edit edit, Done done)
{
    // Goes down again when the answer is delivered, so a task put back because of a lock stays
    // counted.
    ++m_pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back({std::move(edit), std::move(done)});
    }
    m_wake.notify_one();
}

void SavedNumbers::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_closing || !m_tasks.empty(); });
        if (m_tasks.empty())
            return; // closing, and all written
        // A read alone, each telling what it found; changes in a row together.
        std::deque<Task> batch;
        do {
            batch.push_back(std::move(m_tasks.front()));
            m_tasks.pop_front();
        } while (batch.front().edit && !m_tasks.empty() && m_tasks.front().edit);
        lock.unlock();

        std::vector<SavedFile::Edit> edits;
        std::vector<Done> dones;
        for (const Task &task : batch) {
            if (task.edit)
                edits.push_back(task.edit);
            dones.push_back(task.done);
        }
        QList<SavedNumber> list;
        StoreOutcome outcome;
        if (!edits.empty()) {
            outcome = m_file.change(edits, list);
            lock.lock();
            if (outcome.error == StoreError::Locked
                && (!m_closing || std::chrono::steady_clock::now() < m_closingGiveUp)) {
                // Another copy holds the file: all of it again, ahead of
                // what came meanwhile, once the lock wait is over; at the
                // close too, so that the user's last change is not lost to
                // one wait.
                m_tasks.insert(m_tasks.begin(), batch.begin(), batch.end());
                continue;
            }
            lock.unlock();
        } else {
            const auto giveUp = std::chrono::steady_clock::now()
                + std::chrono::milliseconds(SavedFile::kStaleLockMs + SavedFile::kLockWaitMs);
            for (;;) {
                outcome = m_file.read(list, kReadRetryMs);
                if (outcome.error != StoreError::Locked || std::chrono::steady_clock::now() > giveUp)
                    break;
                lock.lock();
                const bool closing = m_closing;
                lock.unlock();
                if (closing)
                    break;
            }
        }
        // A change that never got the lock leaves the list as shown.
        const bool read = edits.empty() || outcome.error != StoreError::Locked;
        m_handOff->post([this, list, read, outcome, dones = std::move(dones)] {
            m_pending -= int(dones.size());
            if (read)
                take(list);
            for (const Done &done : dones)
                if (done)
                    done(outcome);
        });
        lock.lock();
    }
}

void SavedNumbers::take(const QList<SavedNumber> &list)
{
    if (list == m_numbers)
        return;
    // changed() is for what the list shows: when only marks or unknown fields differ, the new list
    // is taken without a signal.
    bool shownChanged = list.size() != m_numbers.size();
    for (int i = 0; !shownChanged && i < list.size(); ++i)
        shownChanged = !list[i].sameShown(m_numbers[i]);
    m_numbers = list;
    // Built anew, as an added or removed entry shifts the positions after it, and before
    // changed(), so that a slot can already call find().
    m_index.clear();
    for (int i = 0; i < m_numbers.size(); ++i)
        m_index.insert(m_numbers[i].number, i);
    if (shownChanged)
        emit changed();
}

void SavedNumbers::load(Done done)
{
    ask({}, std::move(done));
}

namespace {

// Saves number, or gives one saved already the new status and country.
bool saveInto(QList<SavedNumber> &list, const QString &number, const QString &status, const QString &country,
              const QDateTime &at, const QString &link)
{
    for (SavedNumber &n : list) {
        if (n.number == number) {
            n.status = status;
            n.country = country;
            if (!link.isEmpty())
                n.link = link;
            return true;
        }
    }
    list.append({number, status, country, at, {}, {}, {}, {}, link});
    return true;
}

} // namespace

void SavedNumbers::save(const QString &number, const QString &status, const QString &country, Done done,
                        const QDateTime &now)
{
    save(number, status, country, QString(), std::move(done), now);
}

void SavedNumbers::save(const QString &number, const QString &status, const QString &country, const QString &link,
                        Done done, const QDateTime &now)
{
    const QDateTime at = now.toUTC();
    ask([number, status, country, at,
         link](QList<SavedNumber> &list) { return saveInto(list, number, status, country, at, link); },
        std::move(done));
}

void SavedNumbers::saveUsedFor(const QString &number, const QString &status, const QString &country,
                               const QString &service, const QString &link, Done done, const QDateTime &now)
{
    const QDateTime at = now.toUTC();
    // One change, so that the number is never shown or kept without its note.
    ask(
        [number, status, country, service, link, at](QList<SavedNumber> &list) {
            saveInto(list, number, status, country, at, link);
            for (SavedNumber &n : list) {
                if (n.number == number && !n.note.contains(service, Qt::CaseInsensitive))
                    n.note = n.note.isEmpty() ? service : n.note + QStringLiteral("、") + service;
            }
            return true;
        },
        std::move(done));
}

void SavedNumbers::setNote(const QString &number, const QString &note, Done done)
{
    ask(
        [number, note](QList<SavedNumber> &list) {
            for (SavedNumber &n : list) {
                // An unchanged note or an unknown number returns false, which spares rewriting the
                // file.
                if (n.number == number && n.note != note) {
                    n.note = note;
                    return true;
                }
            }
            return false;
        },
        std::move(done));
}

void SavedNumbers::remove(const QString &number, Done done)
{
    ask(
        [number](QList<SavedNumber> &list) {
            const int before = list.size();
            list.erase(
                std::remove_if(list.begin(), list.end(), [&](const SavedNumber &n) { return n.number == number; }),
                list.end());
            // The size tells whether anything went; removing a number that is not saved writes
            // nothing.
            return list.size() != before;
        },
        std::move(done));
}

void SavedNumbers::markSeen(const QString &number, const MessageMark &mark)
{
    // No callback is passed, so the caller is not told whether the mark was written.
    ask(markEdit(number, mark, &SavedNumber::seen), {});
}

void SavedNumbers::markAlerted(const QString &number, const MessageMark &mark)
{
    ask(markEdit(number, mark, &SavedNumber::alerted), {});
}
