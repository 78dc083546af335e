#pragma once

#include "entries.h"
#include "outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>

template <typename T>
struct Extracted
{
    bool ok = false;
    QList<T> entries;
    SiteError failure = SiteError::None; // set when !ok
    QString error;                       // set when !ok
    QByteArray url;                      // the page's address, when it was requested

    SiteOutcome outcome() const { return {failure, error, url}; }
};

// Parse a page's body. charset: the encoding the response declared (see
// decodePage() for how the encoding is chosen). Fails only when the body gives
// no document tree: empty, or white space, a comment or a doctype alone.
Extracted<NumberEntry> parseListing(const QByteArray &body, const QByteArray &charset = {});
Extracted<MessageEntry> parseMessages(const QByteArray &body, const QByteArray &charset = {});
