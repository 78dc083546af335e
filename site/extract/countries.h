#pragma once

#include <QString>

// Sites name one country in different ways ("英国", "United Kingdom", "UK",
// "GB"). What the program compares is the country's key: its ISO 3166 code
// where the text names a territory CLDR knows (in Chinese or English, or by
// its code, in any case), else the text itself, trimmed.
QString countryKey(const QString &text);

// A key as the program names it: the country's Chinese name for a code,
// else the key itself.
QString countryName(const QString &key);
