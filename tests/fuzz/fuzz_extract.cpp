// libFuzzer target: any bytes as a listing page (or, with FUZZ_MESSAGES, a
// message page), with or without a declared charset.
#include "extract.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the charset the response would have declared.
    static const char *const charsets[] = {"", "utf-8", "gbk", "gb2312", "big5", "iso-8859-1", "x-unknown"};
    QByteArray charset;
    if (size > 0) {
        charset = charsets[data[0] % (sizeof charsets / sizeof *charsets)];
        ++data;
        --size;
    }
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
#ifdef FUZZ_MESSAGES
    const bool ok = parseMessages(body, charset).ok();
#else
    const bool ok = parseListing(body, charset).ok();
#endif
    if (body.isEmpty() && ok)
        __builtin_trap(); // an empty body must fail
    return 0;
}
