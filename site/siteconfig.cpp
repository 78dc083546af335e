/*
 * Supplies the built-in site settings and the shared request headers, and ties the global set-up
 * and clean-up of libcurl and libxml2 to one object's lifetime.
 */
#include "siteconfig.h"

#include "entries.h"
#include "outcome.h"
#include "site_constants.h"

#include <curl/curl.h>
#include <libxml/parser.h>

SiteConfig SiteConfig::builtIn()
{
    SiteConfig config;
    config.baseUrl = QByteArray(kSiteBaseUrl);
    // sizeof also counts a string literal's closing NUL, which must stay out of the PEM data.
    config.caPem = QByteArray(kSiteCaPem, int(sizeof(kSiteCaPem)) - 1);
    return config;
}

const HeaderSet &headers()
{
    static const HeaderSet set{{"User-Agent",
                                "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                "Chrome/79.0.3945.88 Safari/537.36"}};
    return set;
}

SiteLibraries::SiteLibraries()
{
    headers();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    xmlInitParser();
    // Queued signal connections look up their argument types by these names.
    qRegisterMetaType<NumberEntry>("NumberEntry");
    qRegisterMetaType<SiteOutcome>("SiteOutcome");
}

SiteLibraries::~SiteLibraries()
{
    // Taken down in the reverse order of start-up.
    xmlCleanupParser();
    curl_global_cleanup();
}
