#pragma once

#include <QString>

#include <vector>

// Where a message names its sender in brackets, 【】 or [], at its very start
// (after a "<#>", as Android's SMS Retriever writes it) or at its very end:
// "【淘宝】…", "<#> [Google] …", "… [Signal]". The name holds at most
// kMaxSenderName characters.
struct SenderBracket
{
    static constexpr int kMaxSenderName = 40;
    int start = 0; // the bracket with everything before it (at the start) or after it (at the end)
    int end = 0;   // one past the last character
    int nameStart = 0;
    int nameEnd = 0;
};

// The one at the start first.
std::vector<SenderBracket> senderBrackets(const QString &text);
