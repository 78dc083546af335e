#include "sitetime.h"

#include <QRegularExpression>

#include <cmath>

QDateTime siteWallClock(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

std::optional<int> siteOffsetBound(const QDateTime &answeredUtc, const QDateTime &newestWallClock)
{
    if (!answeredUtc.isValid() || !newestWallClock.isValid())
        return std::nullopt;
    const qint64 seconds = answeredUtc.secsTo(newestWallClock);
    // Up to the next quarter hour, less two minutes for clocks that differ a
    // little: a message stamped just after the answer's Date must not add a
    // quarter hour.
    const int minutes = int(std::ceil(double(seconds - 120) / (15 * 60))) * 15;
    if (minutes > 14 * 60 || minutes < -12 * 60)
        return std::nullopt;
    return minutes;
}

QDateTime siteNowAt(const QDateTime &nowUtc, int offsetMinutes)
{
    return nowUtc.toUTC().addSecs(qint64(offsetMinutes) * 60);
}

namespace {

// "5 分钟前", "3 minutes ago", "an hour ago", "刚刚", "yesterday": seconds
// before the reference; none for any other text.
std::optional<qint64> secondsAgo(const QString &text)
{
    const QString t = text.simplified().toLower();
    if (t == QStringLiteral("刚刚") || t == QLatin1String("just now") || t == QLatin1String("now"))
        return 0;
    if (t == QStringLiteral("昨天") || t == QLatin1String("yesterday"))
        return 86400;
    if (t == QStringLiteral("前天"))
        return 2 * 86400;
    static const QRegularExpression ago(QStringLiteral(
        "^(\\d+|an?|one)\\s*(秒钟?|分钟|分|小时|个小时|天|日|周|星期|个月|月|年|"
        "s|secs?|seconds?|m|mins?|minutes?|h|hrs?|hours?|d|days?|w|weeks?|months?|y|years?)\\s*(前|ago)$"));
    const QRegularExpressionMatch m = ago.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    bool isNumber = false;
    const qint64 count = m.captured(1).toLongLong(&isNumber);
    const qint64 n = isNumber ? count : 1;
    const QString unit = m.captured(2);
    qint64 seconds = 1;
    if (unit.startsWith(QStringLiteral("分")) || unit.startsWith(QLatin1Char('m')))
        seconds = unit.startsWith(QLatin1String("mo")) ? 30 * 86400 : 60;
    else if (unit.contains(QStringLiteral("小时")) || unit.startsWith(QLatin1Char('h')))
        seconds = 3600;
    else if (unit == QStringLiteral("天") || unit == QStringLiteral("日") || unit.startsWith(QLatin1Char('d')))
        seconds = 86400;
    else if (unit == QStringLiteral("周") || unit == QStringLiteral("星期") || unit.startsWith(QLatin1Char('w')))
        seconds = 7 * 86400;
    else if (unit.contains(QStringLiteral("月")))
        seconds = 30 * 86400;
    else if (unit == QStringLiteral("年") || unit.startsWith(QLatin1Char('y')))
        seconds = 365 * 86400;
    if (n > 100000)
        return std::nullopt;
    return n * seconds;
}

} // namespace

std::optional<int> profileZone(const SiteProfile::Time &form)
{
    if (form.form == TimeForm::WallClock)
        return form.zoneMinutes;
    return form.zoneMinutes.value_or(0);
}

QDateTime readSiteTime(const SiteProfile::Time &form, const QString &text, const QDateTime &answeredUtc)
{
    const int zone = profileZone(form).value_or(0);
    // An instant as the site's wall clock.
    const auto onSiteClock = [zone](const QDateTime &instant) { return instant.toUTC().addSecs(qint64(zone) * 60); };
    switch (form.form) {
    case TimeForm::WallClock: {
        if (form.format.isEmpty())
            return siteWallClock(text);
        QDateTime at = QDateTime::fromString(text.trimmed(), form.format);
        if (!at.isValid())
            return {};
        at.setTimeSpec(Qt::UTC);
        return at;
    }
    case TimeForm::Iso8601: {
        QDateTime at = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
        if (!at.isValid())
            return {};
        // No offset written: the site's own clock.
        if (at.timeSpec() == Qt::LocalTime) {
            at.setTimeSpec(Qt::UTC);
            return at;
        }
        return onSiteClock(at);
    }
    case TimeForm::UnixSeconds: {
        bool ok = false;
        const qint64 seconds = text.trimmed().toLongLong(&ok);
        if (!ok || seconds < 0 || seconds > 32503680000LL) // year 3000
            return {};
        return onSiteClock(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
    }
    case TimeForm::Relative: {
        const std::optional<qint64> ago = secondsAgo(text);
        if (!ago)
            return {};
        const QDateTime reference = answeredUtc.isValid() ? answeredUtc : QDateTime::currentDateTimeUtc();
        return onSiteClock(reference.addSecs(-*ago));
    }
    }
    return {};
}
