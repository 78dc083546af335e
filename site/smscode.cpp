#include "smscode.h"

#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace {

struct Span
{
    int start = 0;
    int end = 0; // one past the last character
};

struct Candidate
{
    Span span;
    QString code;
};

bool isAsciiAlnum(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isDigits(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Digits, or digits with capital letters.
bool hasCodeShape(const QString &s)
{
    bool digit = false;
    for (const QChar c : s) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return false;
    }
    return digit;
}

// A sentence ends at 。！？；, a line break, or a full stop followed by space.
QVector<Span> sentences(const QString &text)
{
    QVector<Span> out;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        bool end = QStringLiteral("。！？；!?;\n\r").contains(c);
        if (c == QLatin1Char('.'))
            end = i + 1 == text.size() || text[i + 1].isSpace();
        if (end) {
            out.append({start, i});
            start = i + 1;
        }
    }
    out.append({start, int(text.size())});
    return out;
}

QVector<Span> keywords(const QString &sentence)
{
    static const QRegularExpression pattern(
        QStringLiteral("验证码|校验码|动态码|确认码|激活码|认证码|安全码|动态密码|驗證碼|校驗碼|動態碼|確認碼|"
                       "認證碼|安全碼|動態密碼|"
                       "(?<![A-Za-z])(?:passcode|code|otp|pin)(?![A-Za-z])"),
        QRegularExpression::CaseInsensitiveOption);
    QVector<Span> out;
    auto it = pattern.globalMatch(sentence);
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({int(m.capturedStart()), int(m.capturedEnd())});
    }
    return out;
}

// Dates, times and numbers with decimal or thousands separators, blanked
// out so that no part of them reads as a code.
QString withoutDatesAndAmounts(QString s)
{
    static const QRegularExpression pattern(QStringLiteral("\\d{4}[-/.年]\\d{1,2}[-/.月]\\d{1,2}[日号]?"
                                                           "|\\d{1,2}月\\d{1,2}[日号]?"
                                                           "|\\d{1,2}/\\d{1,2}(?:/\\d{2,4})?"
                                                           "|\\d{1,2}[:：]\\d{2}(?:[:：]\\d{2})?"
                                                           "|\\d+(?:[.,]\\d+)+"));
    auto it = pattern.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        for (int i = int(m.capturedStart()); i < m.capturedEnd(); ++i)
            s[i] = QLatin1Char('~');
    }
    return s;
}

// Words that make the number right after them something other than a code:
// tails of cards and accounts, order numbers, phone numbers, amounts.
bool introducesOtherNumber(const QString &before)
{
    static const QRegularExpression pattern(
        QStringLiteral(
            "尾号|尾數|尾號|尾数|末四位|末4位|后四位|后4位|卡号|卡號|账号|帳號|账户|帐户|帳戶|订单|訂單|单号|單號|运单|"
            "编号|編號|电话|電話|致电|致電|拨打|撥打|热线|客服|"
            "手机|金额|人民币|[¥￥$€£*#+]|rmb|usd|cny|ending|ends|account|card|order|ref|tel|call|phone|"
            "no\\.|x{2,}"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(before).hasMatch();
}

bool followedByUnit(const QString &after)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(?:元|块|美元|%|年|月|日|号|岁|分钟|秒|小时|天|个|次|积分|usd|rmb|cny|dollars?)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(after).hasMatch();
}

// The tokens of a sentence that may be codes, in order.
QVector<Candidate> candidates(const QString &sentence, const QVector<Span> &keywordSpans)
{
    const QString s = withoutDatesAndAmounts(sentence);
    QVector<Span> tokens;
    for (int i = 0; i < s.size();) {
        if (!isAsciiAlnum(s[i])) {
            ++i;
            continue;
        }
        int j = i;
        while (j < s.size() && isAsciiAlnum(s[j]))
            ++j;
        tokens.append({i, j});
        i = j;
    }

    // Digit groups joined by single dashes or spaces.
    QVector<QVector<Span>> groups;
    for (const Span &t : tokens) {
        const bool digits = isDigits(s.mid(t.start, t.end - t.start));
        if (digits && !groups.isEmpty()) {
            const Span &last = groups.last().last();
            const bool lastDigits = isDigits(s.mid(last.start, last.end - last.start));
            if (lastDigits && t.start == last.end + 1
                && (s[last.end] == QLatin1Char('-') || s[last.end] == QLatin1Char(' '))) {
                groups.last().append(t);
                continue;
            }
        }
        groups.append({t});
    }

    QVector<Candidate> out;
    const auto consider = [&](const Span &span, const QString &code) {
        if (code.size() < 4 || code.size() > 8 || !hasCodeShape(code))
            return;
        // What stands between the token and the keyword, token or sentence
        // start before it.
        int from = std::max(0, span.start - 10);
        for (const Span &k : keywordSpans) {
            if (k.end <= span.start)
                from = std::max(from, k.end);
        }
        for (const Span &t : tokens) {
            if (t.end <= span.start && t.end > from && !hasCodeShape(s.mid(t.start, t.end - t.start)))
                from = std::max(from, t.start); // a word such as "order" counts, a number does not
        }
        if (introducesOtherNumber(s.mid(from, span.start - from)) || followedByUnit(s.mid(span.end)))
            return;
        out.append({span, code});
    };
    for (const QVector<Span> &group : groups) {
        if (group.size() > 1) {
            QString joined;
            bool even = true;
            for (const Span &part : group) {
                const int length = part.end - part.start;
                even = even && length >= 3 && length <= 4;
                joined += s.mid(part.start, length);
            }
            const bool shortParts
                = std::all_of(group.begin(), group.end(), [](const Span &p) { return p.end - p.start <= 4; });
            if (even && joined.size() <= 8) {
                consider({group.first().start, group.last().end}, joined);
                continue;
            }
            // "+86 138 0013 8000" and the like: no part of it is a code.
            if (shortParts && joined.size() > 8)
                continue;
        }
        for (const Span &part : group)
            consider(part, s.mid(part.start, part.end - part.start));
    }
    return out;
}

int distance(const Span &a, const Span &b)
{
    if (a.end <= b.start)
        return b.start - a.end;
    if (b.end <= a.start)
        return a.start - b.end;
    return 0;
}

} // namespace

QString verificationCode(const QString &message)
{
    for (const Span &sentence : sentences(message)) {
        const QString text = message.mid(sentence.start, sentence.end - sentence.start);
        const QVector<Span> keywordSpans = keywords(text);
        if (keywordSpans.isEmpty())
            continue;
        const QVector<Candidate> found = candidates(text, keywordSpans);
        const Candidate *best = nullptr;
        int bestDistance = 0;
        for (const Candidate &c : found) {
            int d = text.size();
            for (const Span &k : keywordSpans)
                d = std::min(d, distance(c.span, k));
            if (!best || d < bestDistance) {
                best = &c;
                bestDistance = d;
            }
        }
        if (best)
            return best->code;
    }
    return {};
}
