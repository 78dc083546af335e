#pragma once

#include "siteconfig.h"
#include "trace.h"

#include <cstdio>

// Keeps the trace off standard output, which carries a driver's figures.
inline void quietTrace()
{
    redirectTrace(std::fopen("/dev/null", "w"));
}

// The start of every driver without a window that talks to the sample site:
// libcurl and libxml2 before any thread, and a quiet trace. Drivers with a
// window start with ProgramStart and quietTrace().
struct SiteDriver
{
    SiteDriver() { quietTrace(); }
    SiteLibraries libraries;
};
