// libFuzzer target: any text to the code finder, as UTF-8 or as raw UTF-16
// (unpaired surrogates, full-width forms). What it gives is none or a code:
// 4 to 10 digits and letters, with at most one dash between two parts; small
// letters only beside a digit.
#include "smscode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool utf16 = data[0] & 1;
    ++data;
    --size;
    const QString text = utf16 ? QString(reinterpret_cast<const QChar *>(data), int(size / 2))
                               : QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QString code = verificationCode(text);
    if (code.isEmpty())
        return 0;
    if (code.size() < 4 || code.size() > 10)
        __builtin_trap();
    int dashes = 0;
    bool digit = false;
    bool small = false;
    for (const QChar c : code) {
        if (c == QLatin1Char('-'))
            ++dashes;
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            small = true;
        else if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            __builtin_trap();
    }
    if (dashes > 1 || (dashes == 1 && (code.front() == QLatin1Char('-') || code.back() == QLatin1Char('-'))))
        __builtin_trap();
    if (small && !digit)
        __builtin_trap();
    return 0;
}
