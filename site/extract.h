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

// Parse a page's body. charset: the encoding the response declared (see
// decodePage() for how the encoding is chosen). Fails only when the body gives
// no document tree: empty, or white space, a comment or a doctype alone.
Extracted<NumberEntry> parseListing(const QByteArray &body, const QByteArray &charset = {});
Extracted<MessageEntry> parseMessages(const QByteArray &body, const QByteArray &charset = {});
