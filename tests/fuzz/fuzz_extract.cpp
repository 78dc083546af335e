// libFuzzer target: any bytes as a listing page (or, with FUZZ_MESSAGES, a
// message page), with or without a declared charset; a first byte of 128 or
// more reads them as a JSON site's page instead.
#include "extract.h"
#include "siteprofile.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    xmlInitParser();
    return 0;
}

namespace {

// A JSON site's profile, as the example in the tree reads its API.
const SiteProfile &jsonProfile()
{
    static const LoadedProfile loaded = loadSiteProfile(R"({
        "format": 1, "name": "json", "address": "https://json.example", "pages": "json",
        "listing": {"url": "/api/numbers?page={page}", "row": "/map/array[@key='numbers']/map",
                    "number": "*[@key='phone']", "country": "string[@key='country']",
                    "frame": "/map[number[@key='page']]"},
        "messages": {"url": "/api/numbers/{number}/messages", "row": "//map[string[@key='text']]",
                     "text": "string[@key='text']", "time": "number[@key='at']", "order": "oldestFirst",
                     "frame": "/map/array[@key='messages']"},
        "time": {"form": "unixSeconds"}})");
    if (!loaded.ok())
        __builtin_trap();
    return *loaded.profile;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the charset the response would have declared,
    // or a JSON site.
    static const char *const charsets[] = {"", "utf-8", "gbk", "gb2312", "big5", "iso-8859-1", "x-unknown"};
    QByteArray charset;
    bool json = false;
    if (size > 0) {
        json = data[0] >= 128;
        charset = charsets[data[0] % (sizeof charsets / sizeof *charsets)];
        ++data;
        --size;
    }
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    const SiteProfile &profile = json ? jsonProfile() : *builtInProfile();
#ifdef FUZZ_MESSAGES
    const bool ok = parseMessages(body, charset, profile).ok();
#else
    const bool ok = parseListing(body, charset, profile).ok();
#endif
    if (body.isEmpty() && ok)
        __builtin_trap(); // an empty body must fail
    return 0;
}
