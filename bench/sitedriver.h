#pragma once

#include "siteconfig.h"
#include "trace.h"

#include <cstdio>

// The start of every driver that talks to the sample site: libcurl and libxml2
// before any thread, and the trace kept off standard output, which carries the
// figures.
struct SiteDriver
{
    SiteDriver() { redirectTrace(std::fopen("/dev/null", "w")); }
    SiteLibraries libraries;
};
