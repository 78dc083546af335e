#pragma once

#include "entries.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One message as the picker reads it, once: its time on the site's clock
// (invalid when unreadable), the service that sent it, its text lower-cased.
struct PickerMessage
{
    QDateTime at;
    QString service;
    QString text;
    QString lower;
};

// What the number picker knows of one number, and what it shows of it.
struct PickerRow
{
    enum class State { Checking, Read, Failed };
    NumberEntry entry;
    QString country; // the entry's country as a key (countryKey): one country however a site names it
    State state = State::Checking;
    QList<PickerMessage> messages; // as the page gave them, newest first
    QString failure;               // why the page failed

    // A page read: its messages, read once here rather than at every showing.
    void read(const QList<MessageEntry> &page);
};
Q_DECLARE_METATYPE(PickerRow)

// Where a row goes, in this order: alive (it has messages), silent (none),
// not read yet, failed.
enum class PickerRank { Alive, Silent, Unchecked, Failed };

// A row as shown: its texts, and the keys it is sorted by.
struct PickerView
{
    QString latest;            // "刚刚", "N 分钟前", …, "无短信", "检查中", "读取失败", "时间未知"
    int lastDay = -1;          // messages of the last 24 hours, -1 while unknown
    QStringList services;      // that sent messages in the last 24 hours, newest first, each once
    bool usedByWanted = false; // a message of the last 24 hours names the wanted service
    bool refused = false;      // the wanted service refused this number when the user took it
    bool brought = false;      // the wanted service's code came to the user on it
    QString why;               // the tooltip: the failure, or who used it and when
    // Sorting: those that brought the wanted service's code first; alive
    // first, newest first; then without messages, then unchecked, then
    // failed; rows used by the wanted service, or refused by it, after all others.
    PickerRank rank = PickerRank::Alive;
    qint64 newestAgeS = 0;
};

// The count of the last 24 hours as shown: empty while unknown.
QString lastDayText(const PickerView &view);

// How long ago, as the picker says it: "刚刚" under a minute, then minutes,
// hours and days.
QString ageText(qint64 seconds);
// A span of time as the texts say it: "3 分钟", "一小时", "2 小时".
QString spanText(qint64 seconds);
// The widest texts ageText() gives (minutes, hours, and days up to 999), for
// a column that must fit every age it will show.
QStringList widestAgeTexts();

// row as shown at nowUtc, with the site's offset from UTC in minutes (none
// while unknown: then no age is given), for someone who wants to register
// with wanted (empty: anything).
PickerView viewOf(const PickerRow &row, const QDateTime &nowUtc, std::optional<int> siteOffsetMinutes,
                  const QString &wanted);

// Whether a goes before b.
bool shownBefore(const PickerView &a, const PickerView &b);
// The same, with the newest messages' ages taken at one instant (views made
// at different times carry ages of different instants).
bool shownBefore(const PickerView &a, qint64 newestAgeA, const PickerView &b, qint64 newestAgeB);

// Seconds from nowUtc until row as shown would change by time alone: an age
// it shows moves to its next text, or a message leaves the last 24 hours.
// None while no age is known.
std::optional<qint64> secondsUntilChange(const PickerRow &row, const QDateTime &nowUtc,
                                         std::optional<int> siteOffsetMinutes, const QString &wanted);

// A row as "用这个号码" weighs it: its view for the wanted service, its
// country, and whether it was handed over for that service already.
struct PickerChoice
{
    PickerView view;
    QString country; // a key (countryKey)
    bool tried = false;
};
// Alive for an hour: a number whose last message is older may be gone.
constexpr qint64 kAliveS = 3600;
// The row to hand over: alive (a message within kAliveS), never refused by
// the wanted service, not used by it in the last 24 hours unless its code
// came to the user on it, of country when one is given, not tried. Of those,
// one that brought the code first, then one not of the avoided countries,
// then the fewest messages in the last 24 hours (fewer people use it), then
// the newest message. -1 when none qualifies.
int bestChoice(const QVector<PickerChoice> &rows, const QString &country, const QSet<QString> &avoided = {});
