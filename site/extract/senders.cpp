/*
 * Looks at the two ends of a message independently and records a closed bracket at each as indexes
 * into the untrimmed text. A text that is nothing but one short bracket gives it twice, once from
 * each end.
 */
#include "senders.h"

#include <QStringView>

std::vector<SenderBracket> senderBrackets(const QString &s)
{
    std::vector<SenderBracket> out;
    const int n = s.size();
    const auto isOpen = [](QChar c) { return c == QLatin1Char('[') || c == QChar(0x3010); };
    const auto closing = [](QChar open) { return open == QLatin1Char('[') ? QLatin1Char(']') : QChar(0x3011); };
    int i = 0;
    while (i < n && s.at(i).isSpace())
        ++i;
    if (QStringView(s).mid(i, 3) == QLatin1String("<#>")) {
        i += 3;
        while (i < n && s.at(i).isSpace())
            ++i;
    }
    if (i < n && isOpen(s.at(i))) {
        const QChar close = closing(s.at(i));
        // The bound leaves room for the closer after a name of 40 characters: with the opener at
        // 0, j goes up to 41. When no closer is in reach, nothing is recorded.
        for (int j = i + 1; j < n && j <= i + SenderBracket::kMaxSenderName + 1; ++j) {
            if (s.at(j) == close) {
                out.push_back({0, j + 1, i + 1, j});
                break;
            }
        }
    }
    int last = n;
    while (last > 0 && s.at(last - 1).isSpace())
        --last;
    if (last > 0 && (s.at(last - 1) == QLatin1Char(']') || s.at(last - 1) == QChar(0x3011))) {
        const QChar close = s.at(last - 1);
        const QChar open = close == QLatin1Char(']') ? QLatin1Char('[') : QChar(0x3010);
        // The farthest opener with no other closer between.
        int start = -1;
        // In "[[Signal]" start moves from 1 to 0, so the name keeps the inner opener.
        for (int j = last - 2; j >= 0 && j >= last - SenderBracket::kMaxSenderName - 2 && s.at(j) != close; --j)
            if (s.at(j) == open)
                start = j;
        if (start >= 0)
            out.push_back({start, n, start + 1, last - 1});
    }
    return out;
}
