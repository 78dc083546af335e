#pragma once

#include "extract.h"

#include <QByteArray>
#include <QString>

class PageClient;
struct PageResult;

struct SiteConfig;

// Where the site keeps its pages, as its profile says; page counts from the
// profile's first page. The forms with a bare address are the built-in
// profile's.
QByteArray listingPageUrl(const SiteConfig &config, int page);
// With a profile whose message pages are the numbers' links, link is the
// number's (as the listing gave it); empty when there is none, or it leads
// off the site.
QByteArray messagePageUrl(const SiteConfig &config, const QString &number, const QString &link = {});
QByteArray listingPageUrl(const QByteArray &baseUrl, int page);
QByteArray messagePageUrl(const QByteArray &baseUrl, const QString &number);
// How many listing pages of count the site has, from its first.
int listingPages(const SiteProfile &profile, int count);

// Request plus extraction; a failed request fails the whole page, and so does
// a page the site refuses (403, 429, 5xx) and one that answered in a layout
// not read here (kept in the client's keptPagesDir for a report). Any other
// 4xx is the site's own "no such page": no entries, except on a collection's
// first listing page (first), which a site always has: there it fails as
// Missing. Each request is traced.
// get_content's name is part of this program's interface: kept stable.
Extracted<NumberEntry> get_listing(PageClient &client, const QByteArray &url, bool first = false);
Extracted<MessageEntry> get_content(PageClient &client, const QByteArray &url);

// A Retry-After as seconds from the answer: a number of seconds, or an HTTP
// date taken against the answer's own Date (now when it gave none), never
// below 0; -1 when absent or unreadable. How long to wait is the caller's.
int retryAfterSeconds(const QByteArray &value, const QDateTime &answeredUtc, const QDateTime &nowUtc);

// get_listing() in steps, so that the next page can be asked for while this
// one is parsed: start the request, finish it, extract from the response.
void startListing(PageClient &client, const QByteArray &url);
PageResult finishPage(PageClient &client);
Extracted<NumberEntry> listingFrom(const PageClient &client, const PageResult &page, bool first = false);
Extracted<MessageEntry> messagesFrom(const PageClient &client, const PageResult &page);
// Whether more pages may be asked for after this answer: not once the site
// has refused a page, this one or one already answered behind it.
bool siteStillWelcomes(const PageClient &client, const PageResult &page);
