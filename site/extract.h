#pragma once

#include "entries.h"

#include <QByteArray>
#include <QList>
#include <QString>

template <typename T>
struct Extracted
{
    bool ok = false;
    QList<T> entries;
    QString error;  // set when !ok
    QByteArray url; // the page's address, when it was requested
};

// Parse a page's body. charset: the encoding the response declared; empty
// lets the page's <meta> decide, and UTF-8 applies when neither says. Fails
// only when the body gives no document tree (an empty body, for one).
Extracted<NumberEntry> parseListing(const QByteArray &body, const QByteArray &charset = {});
Extracted<MessageEntry> parseMessages(const QByteArray &body, const QByteArray &charset = {});
