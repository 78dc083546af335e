#include "pickerrows.h"

#include "services.h"
#include "sitetime.h"

#include <limits>

void PickerRow::read(const QList<MessageEntry> &page)
{
    state = State::Read;
    messages.clear();
    for (const MessageEntry &m : page)
        messages << PickerMessage{m.时刻, messageService(m.内容, m.发件人), m.内容, m.内容.toLower()};
}

QString spanText(qint64 seconds)
{
    if (seconds == 3600)
        return QStringLiteral("一小时");
    // Only whole hours are told in hours: 7200 gives "2 小时", while 5400 falls through to "90 分钟".
    if (seconds >= 3600 && seconds % 3600 == 0)
        return QStringLiteral("%1 小时").arg(seconds / 3600);
    return QStringLiteral("%1 分钟").arg(seconds / 60);
}

QString lastDayText(const PickerView &view)
{
    return view.lastDay < 0 ? QString() : QString::number(view.lastDay);
}

QString ageText(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (seconds < 3600)
        return QStringLiteral("%1 分钟前").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 小时前").arg(seconds / 3600);
    return QStringLiteral("%1 天前").arg(seconds / 86400);
}

QStringList widestAgeTexts()
{
    // One second below a limit gives the largest number of its unit: 3599 / 60 is 59 minutes,
    // 86399 / 3600 is 23 hours.
    return {ageText(3599), ageText(86399), ageText(qint64(999) * 86400)};
}

PickerView viewOf(const PickerRow &row, const QDateTime &nowUtc, std::optional<int> siteOffsetMinutes,
                  const QString &wanted)
{
    PickerView view;
    switch (row.state) {
    case PickerRow::State::Checking:
        view.latest = QStringLiteral("检查中");
        view.rank = PickerRank::Unchecked;
        return view;
    case PickerRow::State::Failed:
        view.latest = QStringLiteral("读取失败");
        view.why = row.failure;
        view.rank = PickerRank::Failed;
        return view;
    case PickerRow::State::Read:
        break;
    }
    if (row.messages.isEmpty()) {
        view.latest = QStringLiteral("无短信");
        view.lastDay = 0;
        view.rank = PickerRank::Silent;
        return view;
    }
    view.rank = PickerRank::Alive;
    // Alive, but of unknown age: after those whose age is known.
    view.newestAgeS = std::numeric_limits<qint64>::max();
    // lastDay stays -1 here, so the count shows as empty rather than as 0.
    if (!siteOffsetMinutes) {
        view.latest = QStringLiteral("时间未知");
        return view;
    }
    // The site's clock now, as its pages write times.
    const QDateTime siteNow = siteNowAt(nowUtc, *siteOffsetMinutes);
    const auto ageOf = [&](const PickerMessage &m) -> std::optional<qint64> {
        if (!m.at.isValid())
            return std::nullopt;
        // A message dated later than the site's reckoned time counts as age 0, not as a negative
        // age.
        return std::max<qint64>(0, m.at.secsTo(siteNow));
    };
    const std::optional<qint64> newest = ageOf(row.messages.first());
    view.latest = newest ? ageText(*newest) : QStringLiteral("时间未知");
    // With an unreadable first time the row sorts after the alive rows of known age and fails the
    // age limit in bestChoice(), though its other messages are still counted below.
    view.newestAgeS = newest.value_or(std::numeric_limits<qint64>::max());
    int lastDay = 0;
    const QString wantedLower = wanted.trimmed().toLower();
    for (const PickerMessage &m : row.messages) {
        const std::optional<qint64> age = ageOf(m);
        // A message exactly 86400 seconds old is out already, and one of unknown age cannot be
        // placed within the day.
        if (!age || *age >= 86400)
            continue;
        ++lastDay;
        if (!m.service.isEmpty() && !view.services.contains(m.service))
            view.services << m.service;
        // The first match is kept, so with the newest message first the tooltip tells the latest
        // use.
        if (!view.usedByWanted && !wantedLower.isEmpty()) {
            const int at = m.lower.indexOf(wantedLower);
            // The lower-cased text keeps the text's positions where it is as
            // long; "Telegram 3 小时前发过短信", the name as the message writes it.
            if (at >= 0) {
                view.usedByWanted = true;
                const QString name = m.lower.size() == m.text.size() ? m.text.mid(at, wantedLower.size()) : wanted;
                view.why = QStringLiteral("%1 %2发过短信").arg(name, ageText(*age));
            }
        }
    }
    view.lastDay = lastDay;
    return view;
}

bool shownBefore(const PickerView &a, const PickerView &b)
{
    return shownBefore(a, a.newestAgeS, b, b.newestAgeS);
}

bool shownBefore(const PickerView &a, qint64 newestAgeA, const PickerView &b, qint64 newestAgeB)
{
    if (a.brought != b.brought)
        return a.brought;
    // Use or refusal outweighs the rank: a failed row goes before an alive one that the wanted
    // service has used.
    const bool aAfter = a.usedByWanted || a.refused;
    const bool bAfter = b.usedByWanted || b.refused;
    if (aAfter != bAfter)
        return !aAfter;
    if (a.rank != b.rank)
        return a.rank < b.rank;
    // Ages count between alive rows only. Other rows of equal rank are equivalent, neither before
    // the other, as a sort requires.
    return a.rank == PickerRank::Alive && newestAgeA < newestAgeB;
}

namespace {

// Seconds until ageText() says something else of an age that goes on growing.
qint64 untilNextText(qint64 age)
{
    if (age < 60)
        return 60 - age;
    if (age < 3600)
        return 60 - age % 60;
    if (age < 86400)
        return 3600 - age % 3600;
    return 86400 - age % 86400;
}

} // namespace

std::optional<qint64> secondsUntilChange(const PickerRow &row, const QDateTime &nowUtc,
                                         std::optional<int> siteOffsetMinutes, const QString &wanted)
{
    if (row.state != PickerRow::State::Read || row.messages.isEmpty() || !siteOffsetMinutes)
        return std::nullopt;
    const QDateTime siteNow = siteNowAt(nowUtc, *siteOffsetMinutes);
    std::optional<qint64> soonest;
    // With ages 125 and 86390, the first message's text changes in 55 seconds but the second
    // leaves the day in 10, so 10 is the answer.
    const auto consider = [&](qint64 s) { soonest = soonest ? std::min(*soonest, s) : s; };
    const QString wantedLower = wanted.trimmed().toLower();
    bool whyFound = false;
    for (int i = 0; i < row.messages.size(); ++i) {
        const PickerMessage &m = row.messages[i];
        if (!m.at.isValid())
            continue;
        const qint64 age = std::max<qint64>(0, m.at.secsTo(siteNow));
        // The newest age is shown even when it is over a day, so it is considered before the
        // 24-hour cut.
        if (i == 0)
            consider(untilNextText(age)); // "N 分钟前"
        if (age >= 86400)
            continue;
        consider(86400 - age); // leaves the count, and the services
        // The tooltip tells the age of the first that names the wanted service.
        if (!whyFound && !wantedLower.isEmpty() && m.lower.contains(wantedLower)) {
            whyFound = true;
            consider(untilNextText(age));
        }
    }
    return soonest;
}

int bestChoice(const QVector<PickerChoice> &rows, const QString &country, const QSet<QString> &avoided)
{
    int best = -1;
    const auto before = [&](const PickerChoice &a, const PickerChoice &b) {
        if (a.view.brought != b.view.brought)
            return a.view.brought;
        const bool aAvoided = avoided.contains(a.country);
        const bool bAvoided = avoided.contains(b.country);
        if (aAvoided != bAvoided)
            return !aAvoided;
        if (a.view.lastDay != b.view.lastDay)
            return a.view.lastDay < b.view.lastDay;
        return a.view.newestAgeS < b.view.newestAgeS;
    };
    for (int i = 0; i < rows.size(); ++i) {
        const PickerChoice &c = rows[i];
        const PickerView &v = c.view;
        // Refusal rules a row out even if it brought the code; having brought it excuses only the
        // use. An unknown age is the largest qint64, so the age limit drops it as well.
        if (c.tried || v.refused || (v.usedByWanted && !v.brought) || v.rank != PickerRank::Alive
            || v.newestAgeS >= kAliveS || (!country.isEmpty() && c.country != country))
            continue;
        // Only a strictly better row replaces the best, so of two equal rows the earlier stays.
        if (best < 0 || before(c, rows[best]))
            best = i;
    }
    return best;
}
