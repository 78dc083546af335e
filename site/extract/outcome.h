#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// What went wrong with a request or a page, as a kind a program can act on;
// the reason text beside it is for the trace.
enum class SiteError {
    None,
    Connection,  // refused, reset, or broken off
    Certificate, // TLS handshake or certificate check failed
    Timeout,     // a limit on waiting ran out
    TooLarge,    // the body went past the size cap
    Redirect,    // a redirect to http, a loop, or too many hops
    NotAPage,    // the body holds no document
    Layout,      // a page answered, but not in a layout this program reads
    Refused,     // the site answered 403, 429 or 5xx
    Missing,     // the first listing page answered 4xx: no site (or no longer) at this address
    Cancelled,   // the job was stopped
    Internal,    // libcurl could not be set up
};

// How a job ended: error None, or the kind of failure, its reason and the
// address that failed; with the answer's status and, for a refusal, when the
// site asked us to come back.
struct SiteOutcome
{
    SiteError error = SiteError::None;
    QString reason;
    QByteArray url;
    long status = 0;      // 0 when no answer came
    int retryAfterS = -1; // the answer's Retry-After in seconds, a date made seconds; -1 when none or unreadable

    bool ok() const { return error == SiteError::None; }
};

Q_DECLARE_METATYPE(SiteError)
Q_DECLARE_METATYPE(SiteOutcome)
