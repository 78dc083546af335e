#pragma once

#include "entries.h"
#include "pageclient.h"

#include <QList>
#include <QString>
#include <QStringList>

template <typename T>
struct Extracted
{
    bool ok = false;
    QList<T> entries;
    QString error; // set when !ok
};

QByteArray listingPageUrl(const QByteArray &baseUrl, int page);
QByteArray messagePageUrl(const QByteArray &baseUrl, const QString &number);

// Parse a page's body. charset: the encoding the response declared; empty
// lets the page's <meta> decide, and UTF-8 applies when neither says. Fails
// only when the body gives no document tree (an empty body, for one).
Extracted<NumberEntry> parseListing(const QByteArray &body, const QByteArray &charset = {});
Extracted<MessageEntry> parseMessages(const QByteArray &body, const QByteArray &charset = {});

// Request plus extraction; a failed request fails the whole page.
Extracted<NumberEntry> get_listing(PageClient &client, const QByteArray &url);
Extracted<MessageEntry> get_content(PageClient &client, const QByteArray &url);
