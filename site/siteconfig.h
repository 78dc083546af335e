#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>

#include "siteprofile.h"

// No request may wait without end: each limit ends it as a failure.
struct RequestLimits
{
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds stall{30000}; // no byte received for this long
    std::chrono::milliseconds total{120000};
    qint64 maxBody = 32 * 1024 * 1024;
};

// Where the site is and whom to trust for it. builtIn() holds the values fixed
// at build time; tests point a client at a sample site on another port.
struct SiteConfig
{
    QByteArray baseUrl; // scheme, host and port, no trailing slash
    QByteArray caPem;   // trusted CAs; empty means the system store
    // How the site's pages are read; baseUrl, not its address, says where.
    std::shared_ptr<const SiteProfile> profile = builtInProfile();
    RequestLimits limits;
    // Where the last page of each kind that could not be read is kept, for a
    // report; empty: nowhere.
    QString keptPagesDir;
    // Said beside a page that does not read as the profile says: which
    // profile reads the site, and how to mend it. Empty: nothing.
    QString mendHint;

    static SiteConfig builtIn();
};

using HeaderSet = QList<QPair<QByteArray, QByteArray>>;

// The request headers every page request sends. Built on first use (start-up
// calls it before any thread starts) and read-only afterwards.
const HeaderSet &headers();

// Starts libcurl and libxml2 and builds the header set; must be constructed in
// main() before any other thread exists, and outlive every request.
class SiteLibraries
{
public:
    SiteLibraries();
    ~SiteLibraries();
    SiteLibraries(const SiteLibraries &) = delete;
    SiteLibraries &operator=(const SiteLibraries &) = delete;
};
