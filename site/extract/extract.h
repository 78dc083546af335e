#pragma once

#include "entries.h"
#include "outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A page's entries, or why it gives none: the same error and reason as a
// job's outcome.
template <typename T>
struct Extracted
{
    QList<T> entries;
    SiteError error = SiteError::None;
    QString reason; // set when not ok
    QByteArray url; // the page's address, when it was requested

    bool ok() const { return error == SiteError::None; }
    SiteOutcome outcome() const { return {error, reason, url}; }
};

// Parse a page's body. charset: the encoding the response declared (see
// decodePage() for how the encoding is chosen). Fails only when the body gives
// no document tree: empty, or white space, a comment or a doctype alone.
Extracted<NumberEntry> parseListing(const QByteArray &body, const QByteArray &charset = {});
Extracted<MessageEntry> parseMessages(const QByteArray &body, const QByteArray &charset = {});
