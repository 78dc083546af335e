#pragma once

#include "savednumbers.h"
#include "savedwatch.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class MessageRecord;
class SiteClock;

// Removing a saved number: from the saved list, and with its kept messages
// when asked (withRecord, and a record there is); their takes stay either
// way. removed tells how the list's change went, recordFailed the record's
// reason when its part failed.
void removeSavedNumber(SavedNumbers &saved, MessageRecord *record, const QString &number, bool withRecord,
                       SavedNumbers::Done removed, std::function<void(const QString &)> recordFailed);

// What the saved numbers' list shows of a number's watch: its latest
// message's age (or why there is none), the new messages, the newest code,
// and why the news matters.
struct SavedRowView
{
    QString latest = QStringLiteral("未检查");
    QString latestTip; // why the read failed
    QString fresh;     // new messages, empty until read
    QString code;
    QString why; // who sent the news and when, and what it may mean
    bool hasNews = false;

    bool operator==(const SavedRowView &o) const
    {
        return latest == o.latest && latestTip == o.latestTip && fresh == o.fresh && code == o.code && why == o.why
            && hasNews == o.hasNews;
    }
    bool operator!=(const SavedRowView &o) const { return !(*this == o); }
};

// watched: the watch's word on the number, null while it has none.
SavedRowView savedRowView(const QString &number, const WatchedNumber *watched, const SiteClock &clock);

// The news' "why": "Telegram 3 分钟前发来验证码。…"; ageS: how long ago the
// newest new message came, none when its time is unknown.
QString newsWhy(const WatchedNumber &watched, std::optional<qint64> ageS);

// The list's order, as numbers: those with messages the user has not seen
// first, the newest news first; the others as saved.
QStringList savedOrder(const QList<SavedNumber> &saved,
                       const std::function<const WatchedNumber *(const QString &)> &watched);

// The service the wait for a saved number's code offers first: the first one
// its note names.
QString serviceOfNote(const QString &note);
