#include "savedfile.h"

#include "numberkey.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

namespace {

const QString kNumber = QStringLiteral("number");
const QString kStatus = QStringLiteral("status");
const QString kCountry = QStringLiteral("country");
const QString kSaved = QStringLiteral("saved");
const QString kNote = QStringLiteral("note");
const QString kLink = QStringLiteral("link");
// Of a number of another site than the built-in one; a file without it, or
// a build before sites, reads the number as the built-in site's.
const QString kSite = QStringLiteral("site");
const QString kSeen = QStringLiteral("seen");
const QString kAlerted = QStringLiteral("alerted");
const QString kTime = QStringLiteral("time");
const QString kHash = QStringLiteral("hash");
const QString kFormatKey = QStringLiteral("format");
const QString kNumbers = QStringLiteral("numbers");

// The object being there is what sets the mark: without the key isSet stays false, while an object
// with an empty hash is a set mark.
MessageMark markFrom(const QJsonValue &value)
{
    if (!value.isObject())
        return {};
    const QJsonObject o = value.toObject();
    return {true, o.value(kTime).toString(), o.value(kHash).toString()};
}

QJsonObject markJson(const MessageMark &mark)
{
    return QJsonObject{{kTime, mark.time}, {kHash, mark.hash}};
}

QString damageOf(const QByteArray &bytes, QList<SavedNumber> &list, QJsonObject &rest)
{
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("the file is empty");
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError)
        return QStringLiteral("not valid JSON: %1 at byte %2").arg(parse.errorString()).arg(parse.offset);
    QJsonObject root = doc.object();
    const QJsonValue format = root.value(kFormatKey);
    if (!doc.isObject() || !format.isDouble() || format.toInt() < 1 || !root.value(kNumbers).isArray())
        return QStringLiteral("not a saved-numbers file");
    if (format.toInt() > SavedFile::kFormat)
        return QStringLiteral("format %1 is newer than this program's %2").arg(format.toInt()).arg(SavedFile::kFormat);
    const QJsonArray numbers = root.value(kNumbers).toArray();
    for (int i = 0; i < numbers.size(); ++i) {
        QJsonObject o = numbers[i].toObject();
        SavedNumber n{
            o.value(kNumber).toString(),  o.value(kStatus).toString(),
            o.value(kCountry).toString(), QDateTime::fromString(o.value(kSaved).toString(), Qt::ISODateWithMs),
            o.value(kNote).toString(),    markFrom(o.value(kSeen)),
            markFrom(o.value(kAlerted)),  {}};
        if (n.number.isEmpty() || !n.savedAt.isValid())
            return QStringLiteral("entry %1 has no number or no time").arg(i + 1);
        n.link = o.value(kLink).toString();
        n.number = numberKey(o.value(kSite).toString(), n.number);
        for (const QString &known : {kNumber, kStatus, kCountry, kSaved, kNote, kSeen, kAlerted, kLink, kSite})
            o.remove(known);
        n.rest = o;
        list.append(n);
    }
    root.remove(kFormatKey);
    root.remove(kNumbers);
    rest = root;
    return {};
}

QByteArray serialise(const QList<SavedNumber> &list, const QJsonObject &rest)
{
    QJsonArray numbers;
    for (const SavedNumber &n : list) {
        QJsonObject o = n.rest;
        o.insert(kNumber, numberOf(n.number));
        if (!siteOf(n.number).isEmpty())
            o.insert(kSite, siteOf(n.number));
        o.insert(kStatus, n.status);
        o.insert(kCountry, n.country);
        o.insert(kSaved, n.savedAt.toUTC().toString(Qt::ISODateWithMs));
        o.insert(kNote, n.note);
        if (n.seen.isSet)
            o.insert(kSeen, markJson(n.seen));
        if (n.alerted.isSet)
            o.insert(kAlerted, markJson(n.alerted));
        if (!n.link.isEmpty())
            o.insert(kLink, n.link);
        numbers.append(o);
    }
    QJsonObject root = rest;
    root.insert(kFormatKey, SavedFile::kFormat);
    root.insert(kNumbers, numbers);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void newestFirst(QList<SavedNumber> &list)
{
    // Stable, so entries saved at the same moment keep their order from one write to the next.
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
    // For saved-numbers.json the names tried are saved-numbers.damaged-20260102-030405.json, then
    // the same with -2 before the suffix, up to -999.
    for (int n = 1; n < 1000; ++n) {
        const QString target
            = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QLatin1Char('.') + info.suffix();
        if (QFile::exists(target))
            continue;
        // A failed rename goes on to the next name, as another copy may have taken this one since
        // the check above.
        if (QFile::rename(path, target)) {
            movedTo = target;
            return true;
        }
    }
    return false;
}

// The lock within waitMs, whatever keeps it away meanwhile: another copy's
// hold, or a lock file still being removed, which Windows will not let us
// make again until every handle on it has closed (an antivirus' too), and
// which QLockFile then refuses at once instead of waiting.
bool takeLock(QLockFile &lock, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (lock.tryLock(int(deadline.remainingTime())))
            return true;
        if (lock.error() == QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

} // namespace

SavedFile::SavedFile(QString path)
    : m_path(std::move(path))
{
}

// mayMoveAside may be true only while the caller holds the lock. A missing file is an empty list
// and no error; a damaged one that was moved aside is also ok(), with damagedBecause and setAside
// filled.
StoreOutcome SavedFile::readInto(QList<SavedNumber> &list, QJsonObject &rest, bool mayMoveAside) const
{
    list.clear();
    rest = {};
    QFile file(m_path);
    if (!file.exists())
        return {};
    QString damage;
    if (!file.open(QIODevice::ReadOnly))
        damage = file.errorString();
    else
        damage = damageOf(file.readAll(), list, rest);
    // Closed before moveAside, because Windows does not rename a file that is open here.
    file.close();
    if (damage.isEmpty()) {
        newestFirst(list);
        return {};
    }
    // Drops whatever damageOf had read before it met the damage.
    list.clear();
    rest = {};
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

StoreOutcome SavedFile::read(QList<SavedNumber> &list, int lockWaitMs) const
{
    list.clear();
    if (!QFile::exists(m_path))
        return {}; // nothing saved yet: no folder made for nothing
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kStaleLockMs);
    const bool locked = QDir().mkpath(QFileInfo(m_path).absolutePath()) && takeLock(lock, lockWaitMs);
    // Without the lock a damaged file stays where it is: another copy may be
    // about to replace it.
    QJsonObject rest;
    return readInto(list, rest, locked);
}

StoreOutcome SavedFile::change(const std::vector<Edit> &edits, QList<SavedNumber> &list, int lockWaitMs) const
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return {StoreError::Unwritable,
                QStringLiteral("%1: the folder cannot be made")
                    .arg(QDir::toNativeSeparators(QFileInfo(m_path).absolutePath())),
                {},
                {}};
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kStaleLockMs);
    if (!takeLock(lock, lockWaitMs))
        return {StoreError::Locked,
                QStringLiteral("%1: in use by another copy of the program").arg(QDir::toNativeSeparators(m_path)),
                {},
                {}};
    QJsonObject rest;
    StoreOutcome outcome = readInto(list, rest, true);
    if (!outcome.ok())
        return outcome;
    const QList<SavedNumber> before = list;
    bool changed = false;
    for (const Edit &edit : edits)
        changed = edit(list) || changed;
    if (changed) {
        newestFirst(list);
        const StoreOutcome written = write(list, rest);
        if (!written.ok()) {
            list = before;
            outcome.error = written.error;
            outcome.reason = written.reason;
        }
    }
    return outcome;
}

StoreOutcome SavedFile::write(const QList<SavedNumber> &list, const QJsonObject &rest) const
{
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
        const QByteArray bytes = serialise(list, rest);
        // QSaveFile writes to a temporary file and commit() puts it in place. After a short write
        // commit() is not reached, and the old content stays.
        if (file.write(bytes) == bytes.size() && file.commit())
            return {};
    }
    return {StoreError::Unwritable,
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), file.errorString()),
            {},
            {}};
}
