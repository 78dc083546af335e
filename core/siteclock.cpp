#include "siteclock.h"

#include "pickerrows.h"
#include "sitetime.h"

#include <algorithm>

void SiteClock::learn(const QDateTime &answeredUtc, const QList<MessageEntry> &page)
{
    if (page.isEmpty() || m_fixed)
        return;
    // Each answer bounds the zone from below; the busiest page gives it.
    const std::optional<int> bound = siteOffsetBound(answeredUtc, page.first().时刻);
    if (bound && (!m_offset || *bound > *m_offset)) {
        m_offset = bound;
        emit offsetChanged();
    }
}

void SiteClock::fixZone(std::optional<int> minutes)
{
    if (m_fixed == minutes.has_value() && (!minutes || m_offset == minutes))
        return;
    m_fixed = minutes.has_value();
    // Inferred again from the next answers.
    m_offset = minutes;
    emit offsetChanged();
}

std::optional<qint64> SiteClock::ageOf(const QDateTime &wallClock) const
{
    if (!wallClock.isValid() || !m_offset)
        return std::nullopt;
    // Both in UTC's spec, as siteWallClock() gives the site's times.
    const QDateTime siteNow = siteNowAt(nowUtc(), *m_offset);
    return std::max<qint64>(0, wallClock.secsTo(siteNow));
}

QString SiteClock::ageText(const QDateTime &wallClock) const
{
    const std::optional<qint64> age = ageOf(wallClock);
    return age ? ::ageText(*age) : QStringLiteral("时间未知");
}
