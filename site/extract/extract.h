#pragma once

#include "entries.h"
#include "outcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A page's entries, or why it gives none, as a job's outcome says it (with
// the page's address and the answer's status, when it was requested).
template <typename T>
struct Extracted
{
    QList<T> entries;
    SiteOutcome outcome;
    QDateTime answeredAt; // the site's clock at the answer (its Date); invalid when none

    bool ok() const { return outcome.ok(); }
};

// Parse a page's body. charset: the encoding the response declared (see
// decodePage() for how the encoding is chosen). Fails only when the body gives
// no document tree: empty, or white space, a comment or a doctype alone.
Extracted<NumberEntry> parseListing(const QByteArray &body, const QByteArray &charset = {});
Extracted<MessageEntry> parseMessages(const QByteArray &body, const QByteArray &charset = {});
