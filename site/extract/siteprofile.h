#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// How one value is read from a row: an XPath from the row (its first node's
// visible text, an attribute's value, or the expression's string), then
// each filter in turn.
struct ProfileFilter
{
    enum class Kind { Trim, Match, Replace };
    Kind kind = Kind::Trim;
    QString pattern; // Match, Replace
    int group = 0;   // Match
    QString with;    // Replace
};

struct ProfileField
{
    QString path;
    QList<ProfileFilter> filters;
    bool written = false; // as an object with a path, not a bare expression

    bool isSet() const { return !path.isEmpty(); }
};

enum class TimeForm { WallClock, Iso8601, UnixSeconds, Relative };

// What a site's pages are. JSON is read as the tree XPath 3.1's
// json-to-xml() makes of it, its elements without a namespace: an object is
// a <map>, an array an <array>, and their values <string>, <number>,
// <boolean> and <null>, each member of an object with its name as the
// attribute key. One expression language thus reads both.
enum class PageForm { Html, Json };

// Where and how one site is read, as a checked profile file says it.
struct SiteProfile
{
    QString name;
    QByteArray address;        // https://host[:port]
    QList<QByteArray> mirrors; // the site's other addresses, in the order they are tried
    QByteArray caPem;          // the profile's own authority; empty: the system store
    PageForm pages = PageForm::Html;

    struct Listing
    {
        QString url; // path holding {page}
        int firstPage = 0;
        int lastPage = -1; // -1: the site has none
        // A 4xx past the last page is the site's "no such page"; with
        // emptyPageAfterLast the site answers an empty page there, so a 4xx
        // anywhere means its pages are gone.
        bool emptyPageAfterLast = false;
        QString row;
        QString skip;
        QString card; // from the row: $card in its fields
        ProfileField number, link, status, country;
        QString frame;   // on every page of the site, the empty one too
        QString foreign; // numbers there in a form no row reads
    } listing;

    struct Messages
    {
        QString url;           // path holding {number} or {digits}
        bool fromLink = false; // else the number's link from the listing is its page
        QString row;
        QString skip;
        ProfileField text, time, shownTime, sender;
        bool oldestFirst = false;
        QString frame;
    } messages;

    struct Time
    {
        TimeForm form = TimeForm::WallClock;
        QString format;                 // WallClock: empty reads the common forms
        std::optional<int> zoneMinutes; // none: inferred from the site's answers
    } time;

    int maxInFlight = 4;
    int maxPerSecond = 6;

    QString seen; // yyyy-MM-dd: when the site's pages were last seen as the profile reads them; empty: not said

    QByteArray json; // the file as it was read
};

// Why a profile is refused: where in the file (a JSON pointer, "" for the
// whole file) and what is wrong there.
struct ProfileRefusal
{
    QString pointer;
    QString reason;
};

struct LoadedProfile
{
    std::shared_ptr<const SiteProfile> profile;
    ProfileRefusal refusal;

    bool ok() const { return bool(profile); }
};

constexpr int kMaxProfileBytes = 64 * 1024;

// Checks json against the profile schema, then compiles every expression
// and pattern; nothing of a refused file is used.
LoadedProfile loadSiteProfile(const QByteArray &json);

// Whether url is on the site at address: its scheme, host and port, no user.
bool linkStaysOnSite(const QByteArray &address, const QUrl &url);
// Whether url is on the profile's address or one of its mirrors.
bool onProfileHosts(const SiteProfile &profile, const QByteArray &baseUrl, const QUrl &url);

// The schema every profile is checked against.
QByteArray siteProfileSchema();

// The profile of the site this build reads, on the address it was built
// for; its text is what --site-profile prints.
const std::shared_ptr<const SiteProfile> &builtInProfile();

// The profiles of public sites the program carries, as their files are in
// the tree: each file's name (its base name is the site's id) and text.
struct ShippedProfile
{
    QString fileName;
    QByteArray json;
};
const QList<ShippedProfile> &shippedProfiles();
