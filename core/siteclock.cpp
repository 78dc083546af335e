#include "siteclock.h"

#include "numberkey.h"
#include "pickerrows.h"
#include "sitetime.h"

#include <algorithm>

void SiteClock::learn(const QString &number, const QDateTime &answeredUtc, const QList<MessageEntry> &page)
{
    Zone &zone = m_zones[siteOf(number)];
    if (page.isEmpty() || zone.fixed)
        return;
    // Each answer bounds the zone from below; the busiest page gives it.
    const std::optional<int> bound = siteOffsetBound(answeredUtc, page.first().时刻);
    if (bound && (!zone.offset || *bound > *zone.offset)) {
        zone.offset = bound;
        emit offsetChanged();
    }
}

void SiteClock::fixSiteZone(const QString &site, std::optional<int> minutes)
{
    Zone &zone = m_zones[site];
    if (zone.fixed == minutes.has_value() && (!minutes || zone.offset == minutes))
        return;
    zone.fixed = minutes.has_value();
    // Inferred again from the next answers.
    zone.offset = minutes;
    emit offsetChanged();
}

std::optional<int> SiteClock::offset(const QString &number) const
{
    return zone(siteOf(number)).offset;
}

std::optional<qint64> SiteClock::ageOf(const QString &number, const QDateTime &wallClock) const
{
    const std::optional<int> offset = this->offset(number);
    if (!wallClock.isValid() || !offset)
        return std::nullopt;
    // Both in UTC's spec, as siteWallClock() gives the site's times.
    const QDateTime siteNow = siteNowAt(nowUtc(), *offset);
    return std::max<qint64>(0, wallClock.secsTo(siteNow));
}

QString SiteClock::ageText(const QString &number, const QDateTime &wallClock) const
{
    const std::optional<qint64> age = ageOf(number, wallClock);
    return age ? ::ageText(*age) : QStringLiteral("时间未知");
}
