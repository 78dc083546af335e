#pragma once

#include "entries.h"
#include "outcome.h"
#include "siteprofile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A page's entries, or why it gives none, as a job's outcome says it (with
// the page's address and the answer's status, when it was requested).
template <typename T>
struct Extracted
{
    QList<T> entries;
    SiteOutcome outcome;
    QDateTime answeredAt; // the site's clock at the answer (its Date); invalid when none
    // The site's offset from UTC in minutes, when its profile fixes it; none
    // when it is to be inferred from the answers.
    std::optional<int> zoneMinutes;

    bool ok() const { return outcome.ok(); }
};

// Parse a page's body by the site's profile. charset: the encoding the
// response declared (see decodePage() for how the encoding is chosen).
// answeredUtc: the answer's Date, which relative message times count back
// from (now when invalid). Fails when the body gives no document tree
// (empty, or white space, a comment or a doctype alone), or when the page
// is not one the profile reads.
Extracted<NumberEntry> parseListing(const QByteArray &body, const QByteArray &charset = {},
                                    const SiteProfile &profile = *builtInProfile());
Extracted<MessageEntry> parseMessages(const QByteArray &body, const QByteArray &charset = {},
                                      const SiteProfile &profile = *builtInProfile(),
                                      const QDateTime &answeredUtc = {});

// What one expression of a profile found on a page: how many nodes (for a
// row's field, how many rows it gave a value for) and the first values. The
// pointer "/time" holds the times the time form read.
struct ExpressionFinding
{
    QString pointer;
    QString expression;
    int found = 0;
    QStringList first;
};

// A profile's expressions against a page, for its author; fails as
// parseListing() does only for a page without a document tree.
Extracted<ExpressionFinding> explainListing(const QByteArray &body, const QByteArray &charset,
                                            const SiteProfile &profile);
Extracted<ExpressionFinding> explainMessages(const QByteArray &body, const QByteArray &charset,
                                             const SiteProfile &profile, const QDateTime &answeredUtc);
