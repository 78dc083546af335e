#include "savednumbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// A copy killed between making the lock file and writing its owner into it
// leaves it empty, and such a lock counts as stale only after this; a change
// holds the lock for milliseconds.
constexpr int kStaleLockMs = 10000;

QString damageOf(const QByteArray &bytes, QList<SavedNumber> &list)
{
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("the file is empty");
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return QStringLiteral("not valid JSON: %1 at byte %2").arg(parse.errorString()).arg(parse.offset);
    const QJsonObject root = doc.object();
    const QJsonValue format = root.value(QLatin1String("format"));
    if (!doc.isObject() || !format.isDouble() || format.toInt() < 1 || !root.value(QLatin1String("numbers")).isArray())
        return QStringLiteral("not a saved-numbers file");
    if (format.toInt() > SavedNumbers::kFormat)
        return QStringLiteral("format %1 is newer than this program's %2")
            .arg(format.toInt())
            .arg(SavedNumbers::kFormat);
    const QJsonArray numbers = root.value(QLatin1String("numbers")).toArray();
    for (int i = 0; i < numbers.size(); ++i) {
        const QJsonObject o = numbers[i].toObject();
        SavedNumber n{o.value(QLatin1String("number")).toString(), o.value(QLatin1String("status")).toString(),
                      o.value(QLatin1String("country")).toString(),
                      QDateTime::fromString(o.value(QLatin1String("saved")).toString(), Qt::ISODateWithMs),
                      o.value(QLatin1String("note")).toString()};
        if (n.number.isEmpty() || !n.savedAt.isValid())
            return QStringLiteral("entry %1 has no number or no time").arg(i + 1);
        list.append(n);
    }
    return {};
}

QByteArray serialise(const QList<SavedNumber> &list)
{
    QJsonArray numbers;
    for (const SavedNumber &n : list) {
        numbers.append(QJsonObject{{QStringLiteral("number"), n.number},
                                   {QStringLiteral("status"), n.status},
                                   {QStringLiteral("country"), n.country},
                                   {QStringLiteral("saved"), n.savedAt.toUTC().toString(Qt::ISODateWithMs)},
                                   {QStringLiteral("note"), n.note}});
    }
    const QJsonObject root{{QStringLiteral("format"), SavedNumbers::kFormat}, {QStringLiteral("numbers"), numbers}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void newestFirst(QList<SavedNumber> &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const SavedNumber &a, const SavedNumber &b) { return a.savedAt > b.savedAt; });
}

// A name beside path that nothing has yet: rename() never replaces a file.
bool moveAside(const QString &path, QString &movedTo)
{
    const QFileInfo info(path);
    const QString stem
        = info.dir().filePath(info.completeBaseName() + QStringLiteral(".damaged-")
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    for (int n = 1; n < 1000; ++n) {
        const QString target
            = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QLatin1Char('.') + info.suffix();
        if (QFile::exists(target))
            continue;
        if (QFile::rename(path, target)) {
            movedTo = target;
            return true;
        }
    }
    return false;
}

} // namespace

QString SavedNumbers::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("saved-numbers.json"));
}

SavedNumbers::SavedNumbers(QString path)
    : m_path(std::move(path))
{
}

StoreOutcome SavedNumbers::readInto(QList<SavedNumber> &list, bool mayMoveAside)
{
    list.clear();
    QFile file(m_path);
    if (!file.exists())
        return {};
    QString damage;
    if (!file.open(QIODevice::ReadOnly))
        damage = file.errorString();
    else
        damage = damageOf(file.readAll(), list);
    file.close();
    if (damage.isEmpty()) {
        newestFirst(list);
        return {};
    }
    list.clear();
    StoreOutcome outcome;
    outcome.damagedBecause = damage;
    if (!mayMoveAside || !moveAside(m_path, outcome.setAside)) {
        // Left where it is, and nothing may be written over it.
        outcome.error = mayMoveAside ? StoreError::Unwritable : StoreError::Locked;
        outcome.reason = QStringLiteral("%1: %2; %3")
                             .arg(QDir::toNativeSeparators(m_path), damage,
                                  mayMoveAside ? QStringLiteral("it could not be moved aside")
                                               : QStringLiteral("another copy of the program holds it"));
    }
    return outcome;
}

StoreOutcome SavedNumbers::load(int lockWaitMs)
{
    if (!QFile::exists(m_path)) {
        take({}); // nothing saved yet: no folder made for nothing
        return {};
    }
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kStaleLockMs);
    const bool locked = QDir().mkpath(QFileInfo(m_path).absolutePath()) && lock.tryLock(lockWaitMs);
    // Without the lock a damaged file stays where it is: another copy may be
    // about to replace it.
    QList<SavedNumber> list;
    const StoreOutcome outcome = readInto(list, locked);
    take(list);
    return outcome;
}

void SavedNumbers::take(const QList<SavedNumber> &list)
{
    if (list == m_numbers)
        return;
    m_numbers = list;
    emit changed();
}

StoreOutcome SavedNumbers::change(const std::function<bool(QList<SavedNumber> &)> &edit)
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return {StoreError::Unwritable,
                QStringLiteral("%1: the folder cannot be made")
                    .arg(QDir::toNativeSeparators(QFileInfo(m_path).absolutePath())),
                {},
                {}};
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kStaleLockMs);
    if (!lock.tryLock(kLockWaitMs))
        return {StoreError::Locked,
                QStringLiteral("%1: in use by another copy of the program").arg(QDir::toNativeSeparators(m_path)),
                {},
                {}};
    QList<SavedNumber> list;
    StoreOutcome outcome = readInto(list, true);
    if (!outcome.ok())
        return outcome;
    if (edit(list)) {
        newestFirst(list);
        const StoreOutcome written = write(list);
        if (!written.ok()) {
            outcome.error = written.error;
            outcome.reason = written.reason;
            return outcome; // m_numbers stays as it was shown
        }
    }
    take(list);
    return outcome;
}

StoreOutcome SavedNumbers::write(const QList<SavedNumber> &list)
{
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
        const QByteArray bytes = serialise(list);
        if (file.write(bytes) == bytes.size() && file.commit())
            return {};
    }
    return {StoreError::Unwritable,
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), file.errorString()),
            {},
            {}};
}

StoreOutcome SavedNumbers::save(const QString &number, const QString &status, const QString &country,
                                const QDateTime &now)
{
    return change([&](QList<SavedNumber> &list) {
        for (SavedNumber &n : list) {
            if (n.number == number) {
                n.status = status;
                n.country = country;
                return true;
            }
        }
        list.append({number, status, country, now.toUTC(), {}});
        return true;
    });
}

StoreOutcome SavedNumbers::setNote(const QString &number, const QString &note)
{
    return change([&](QList<SavedNumber> &list) {
        for (SavedNumber &n : list) {
            if (n.number == number && n.note != note) {
                n.note = note;
                return true;
            }
        }
        return false;
    });
}

StoreOutcome SavedNumbers::remove(const QString &number)
{
    return change([&](QList<SavedNumber> &list) {
        const int before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(), [&](const SavedNumber &n) { return n.number == number; }),
                   list.end());
        return list.size() != before;
    });
}
