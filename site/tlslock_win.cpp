/*
 * Hands out one process-wide mutex under Wine and an empty lock elsewhere, telling the two apart
 * by a function that Wine's own ntdll exports.
 */
#include "tlslock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

bool underWine()
{
    static const bool wine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
}

} // namespace

std::unique_lock<std::mutex> lockTls()
{
    static std::mutex tlsMutex;
    return underWine() ? std::unique_lock<std::mutex>(tlsMutex) : std::unique_lock<std::mutex>();
}
