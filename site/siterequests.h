#pragma once

#include "extract.h"

#include <QByteArray>
#include <QString>

class PageClient;
struct PageResult;

// Where the site keeps its pages.
QByteArray listingPageUrl(const QByteArray &baseUrl, int page);
QByteArray messagePageUrl(const QByteArray &baseUrl, const QString &number);

// Request plus extraction; a failed request fails the whole page, and so does
// a page the site refuses (403, 429, 5xx). Each request is traced.
// get_content's name is fixed by outside convention: keep it.
Extracted<NumberEntry> get_listing(PageClient &client, const QByteArray &url);
Extracted<MessageEntry> get_content(PageClient &client, const QByteArray &url);

// get_listing() in steps, so that the next page can be asked for while this
// one is parsed: start the request, finish it, extract from the response.
void startListing(PageClient &client, const QByteArray &url);
PageResult finishPage(PageClient &client);
Extracted<NumberEntry> listingFrom(const PageResult &page);
// Whether more pages may be asked for after this answer: not once the site
// has refused a page, this one or one already answered behind it.
bool siteStillWelcomes(const PageClient &client, const PageResult &page);
