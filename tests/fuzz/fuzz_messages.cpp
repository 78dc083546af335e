// libFuzzer target: any bytes as a message page, with or without a declared charset.
#include "extract.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static SiteLibraries libraries;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the charset the response would have declared.
    static const char *const charsets[] = {"", "utf-8", "GBK", "iso-8859-1", "x-unknown"};
    QByteArray charset;
    if (size > 0) {
        charset = charsets[data[0] % 5];
        ++data;
        --size;
    }
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    const Extracted<MessageEntry> result = parseMessages(body, charset);
    if (body.isEmpty() && result.ok)
        __builtin_trap(); // an empty body must fail
    return 0;
}
