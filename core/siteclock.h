#pragma once

#include "coreclock.h"
#include "entries.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>

#include <optional>

// Each site's clock, as every page any part of the program reads tells it:
// its offset from UTC. Two sites in two zones have two. Ages are read from
// it when they are shown, never from a time kept since: an age is never
// short. The calls without a number are the built-in site's; a number is a
// key (numberkey.h), and its site's clock answers.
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
    void learn(const QDateTime &answeredUtc, const QList<MessageEntry> &page) { learn(QString(), answeredUtc, page); }
    void learn(const QString &number, const QDateTime &answeredUtc, const QList<MessageEntry> &page);
    // A site's profile fixes its zone, or (none) leaves it to the answers.
    void fixZone(std::optional<int> minutes) { fixSiteZone(QString(), minutes); }
    void fixSiteZone(const QString &site, std::optional<int> minutes);
    // Minutes from UTC, once a page has told.
    std::optional<int> offset() const { return zone(QString()).offset; }
    std::optional<int> offset(const QString &number) const;

    QDateTime nowUtc() const { return m_time.now().toUTC(); }

    // Seconds since a time of the site's wall clock; none while the offset
    // is unknown or the time unreadable. Never below 0.
    std::optional<qint64> ageOf(const QDateTime &wallClock) const { return ageOf(QString(), wallClock); }
    std::optional<qint64> ageOf(const QString &number, const QDateTime &wallClock) const;
    // As the lists show it: "5 分钟前", or "时间未知".
    QString ageText(const QDateTime &wallClock) const { return ageText(QString(), wallClock); }
    QString ageText(const QString &number, const QDateTime &wallClock) const;

signals:
    // A better bound of a site's offset moved its ages alike.
    void offsetChanged();

private:
    struct Zone
    {
        std::optional<int> offset;
        bool fixed = false;
    };
    Zone zone(const QString &site) const { return m_zones.value(site); }

    const CoreClock &m_time;
    QHash<QString, Zone> m_zones; // by site id
};
