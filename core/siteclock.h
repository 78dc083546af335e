#pragma once

#include "coreclock.h"
#include "entries.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <optional>

// The site's clock, as every page any part of the program reads tells it:
// its offset from UTC. Ages are read from it when they are shown, never
// from a time kept since: an age is never short.
class SiteClock : public QObject
{
    Q_OBJECT
public:
    // Now is time's; time outlives the clock.
    explicit SiteClock(const CoreClock &time = CoreClock::system(), QObject *parent = nullptr)
        : QObject(parent)
        , m_time(time)
    {
    }

    // A page as the site answered it at answeredUtc (its Date header;
    // invalid when it gave none), newest message first.
    void learn(const QDateTime &answeredUtc, const QList<MessageEntry> &page);
    // The site's profile fixes its zone, or (none) leaves it to the answers.
    void fixZone(std::optional<int> minutes);
    // Minutes from UTC, once a page has told.
    std::optional<int> offset() const { return m_offset; }

    QDateTime nowUtc() const { return m_time.now().toUTC(); }

    // Seconds since a time of the site's wall clock; none while the offset
    // is unknown or the time unreadable. Never below 0.
    std::optional<qint64> ageOf(const QDateTime &wallClock) const;
    // As the lists show it: "5 分钟前", or "时间未知".
    QString ageText(const QDateTime &wallClock) const;

signals:
    // A better bound of the offset moved every age alike.
    void offsetChanged();

private:
    const CoreClock &m_time;
    std::optional<int> m_offset;
    bool m_fixed = false;
};
