#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "entries.h"
#include "siteprofile.h"

// A message time as the site writes it ("2026-12-15 10:01:00"; seconds may
// be missing, and "/" may stand for "-"): the site's wall-clock time, with
// the Qt::UTC spec only so that no zone of this machine moves it. Invalid
// for any other text.
QDateTime siteWallClock(const QString &text);

// The site's wall clock at the instant nowUtc, the site being offsetMinutes
// from UTC: comparable with siteWallClock()'s times.
QDateTime siteNowAt(const QDateTime &nowUtc, int offsetMinutes);

// What one answer says of the site's zone, as a lower bound of its offset
// from UTC in minutes: the newest message time it shows (site wall clock)
// cannot be later than the site's clock when it answered (the answer's Date
// header, UTC). The newest message of a busy site came a minute or two ago,
// so the bound, rounded up to a quarter hour, is the offset itself. None
// when newest is invalid or the bound is no real zone (beyond +14 hours).
std::optional<int> siteOffsetBound(const QDateTime &answeredUtc, const QDateTime &newestWallClock);

// A message time as the profile's time form writes it, as the site's wall
// clock (in Qt::UTC's spec, as siteWallClock() gives it). Forms that name an
// instant (ISO 8601 with an offset, Unix seconds, relative times against
// answeredUtc, or now when the answer gave no Date) are put on the
// profile's zone, UTC when it names none. Invalid when unreadable.
QDateTime readSiteTime(const SiteProfile::Time &form, const QString &text, const QDateTime &answeredUtc);

// The site's offset from UTC as its profile fixes it: its zone, or UTC for
// forms that name instants; none for a wall clock of unknown zone.
std::optional<int> profileZone(const SiteProfile::Time &form);

// A message made here rather than read from a page (the warm-up, tests),
// its time written as siteWallClock() reads it.
inline MessageEntry messageAt(const QString &text, const QString &wallClockText)
{
    return MessageEntry{text, wallClockText, siteWallClock(wallClockText)};
}
