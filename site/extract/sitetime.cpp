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
