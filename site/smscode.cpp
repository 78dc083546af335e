#include "smscode.h"

#include <QHash>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// The words that say a verification code is near, one row a language. Words
// of scripts that put spaces between words match as whole words (a word that
// only begins with one does not count); Chinese, Japanese and Korean ones
// anywhere, since those scripts do not, or attach particles.
struct Language
{
    const char *name;
    QStringList keywords;
};

const QVector<Language> &keywordTable()
{
    static const QVector<Language> table{
        {"zh-Hans",
         {"验证码", "校验码", "动态码", "确认码", "激活码", "认证码", "安全码", "动态密码", "验证代码", "安全代码",
          "登录码", "短信码", "代码", "交易密码", "一次性密码"}},
        {"zh-Hant",
         {"驗證碼", "校驗碼", "動態碼", "確認碼", "激活碼", "認證碼", "安全碼", "動態密碼", "驗證代碼", "安全代碼",
          "登入碼", "代碼", "交易密碼", "一次性密碼"}},
        {"en", {"code", "codes", "otp", "pin", "passcode", "password", "tan", "verification", "verify", "one-time"}},
        {"de",
         {"code", "tan", "mobiletan", "smstan", "pushtan", "chiptan", "passwort", "kennwort", "bestätigungscode",
          "aktivierungscode", "sicherheitscode", "freischaltcode"}},
        {"ru", {"код", "кода", "коду", "кодом", "пароль", "пароля"}},
        {"uk", {"код", "коду", "пароль", "пароля"}},
        {"pl", {"kod", "kodu", "kodem", "hasło", "hasła"}},
        {"vi", {"mã", "ma xac thuc", "ma xac nhan", "ma otp"}},
        {"es", {"código", "codigo", "clave"}},
        {"pt", {"código", "codigo", "senha"}},
        {"fr", {"code", "mot de passe"}},
        {"it", {"codice"}},
        {"tr", {"kod", "kodu", "kodunuz", "şifre", "şifreniz"}},
        {"id", {"kode", "sandi"}},
        {"ja", {"コード", "認証番号", "確認番号", "暗証番号", "パスワード"}},
        {"ko", {"코드", "인증번호", "확인번호", "비밀번호"}},
        {"fa", {"رمز", "کد"}},
        {"ar", {"رمز", "كود"}},
    };
    return table;
}

// Words that name a code only when it follows them at once: "验证（5521）",
// "输入 920133 以登入".
const QVector<Language> &weakKeywordTable()
{
    static const QVector<Language> table{
        {"zh-Hans", {"验证", "输入"}},
        {"zh-Hant", {"驗證", "輸入"}},
    };
    return table;
}

// Words that make a number near them something other than a code: an order,
// a parcel, a card or an account, money, a phone. One row a language.
const QVector<Language> &otherNumberTable()
{
    static const QVector<Language> table{
        {"zh-Hans", {"订单", "单号", "运单", "快递", "取件",   "提货",   "优惠", "券",     "兑换", "邀请", "尾号",
                     "尾数", "卡号", "账号", "账户", "帐户",   "金额",   "余额", "人民币", "编号", "电话", "致电",
                     "拨打", "热线", "客服", "手机", "末四位", "后四位", "预订", "取餐",   "房号"}},
        {"zh-Hant", {"訂單", "單號", "運單", "取件", "提貨", "優惠", "兌換", "邀請", "尾號", "尾數", "卡號",
                     "帳號", "帳戶", "金額", "餘額", "編號", "電話", "致電", "撥打", "熱線", "客服", "預訂"}},
        {"en", {"order",   "tracking", "track",   "coupon",    "promo",  "discount", "voucher", "reservation",
                "booking", "purchase", "ref",     "reference", "card",   "account",  "acct",    "ending",
                "ends",    "amount",   "balance", "parcel",    "pickup", "pick-up",  "locker",  "call",
                "phone",   "tel",      "invoice", "room",      "flight", "gift"}},
        {"de", {"bestellung", "sendung", "gutschein", "konto", "karte", "betrag", "rufnummer"}},
        {"ru", {"заказ", "заказа", "трек", "карта", "карты", "счет", "счёт", "сумма"}},
        {"pl", {"zamówienie", "zamówienia", "przesyłka", "paczka", "karta", "konto", "kwota"}},
        {"ja", {"注文", "お問い合わせ", "口座", "カード"}},
        {"ko", {"주문", "송장", "계좌", "카드"}},
    };
    return table;
}

// Words that make the code after them another kind of code: "order code",
// "coupon code", 取件码 is not one. One row a language.
const QVector<Language> &otherCodeTable()
{
    static const QVector<Language> table{
        {"zh-Hans", {"订单", "取件", "提货", "优惠", "优惠券", "兑换", "邀请", "推荐", "预订", "取餐", "条形", "邮政"}},
        {"zh-Hant", {"訂單", "取件", "提貨", "優惠", "兌換", "邀請", "推薦", "預訂", "條碼"}},
        {"en",
         {"order",   "tracking", "coupon",     "promo",    "discount", "voucher", "reservation", "booking", "purchase",
          "gift",    "invite",   "invitation", "referral", "bar",      "zip",     "post",        "postal",  "pickup",
          "pick-up", "parcel",   "locker",     "area",     "country",  "dress",   "source",      "qr"}},
        {"de", {"gutschein", "rabatt", "bestell"}},
        {"ru", {"промо", "заказа"}},
    };
    return table;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isAsciiUpper(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiDigit(c) || isAsciiUpper(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// Scripts that write without spaces between words, or attach particles.
bool isUnspaced(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF)
        || (u >= 0xF900 && u <= 0xFAFF);
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() && !isUnspaced(c);
}

// Full-width digits and capitals as ASCII, the rest lower-cased: one
// character for one, so that positions stay.
QString normalised(const QString &text)
{
    QString out = text;
    const int n = out.size();
    QChar *d = out.data();
    for (int i = 0; i < n; ++i) {
        const ushort u = d[i].unicode();
        if (u < 0xFF10 || u > 0xFF5A)
            continue;
        if (u <= 0xFF19)
            d[i] = QChar(u - 0xFF10 + '0');
        else if (u >= 0xFF21 && u <= 0xFF3A)
            d[i] = QChar(u - 0xFF21 + 'A');
        else if (u >= 0xFF41)
            d[i] = QChar(u - 0xFF41 + 'a');
    }
    return out;
}

struct Span
{
    int start = 0;
    int end = 0; // one past the last character
};

// Finds the words of a table in a text in one pass: the words are bucketed by
// their first character.
class WordFinder
{
public:
    // Each table's words are of the kind at the same place in kinds.
    explicit WordFinder(const QVector<const QVector<Language> *> &tables)
        : m_index(0x10000, 0)
    {
        for (int kind = 0; kind < tables.size(); ++kind) {
            for (const Language &language : *tables[kind]) {
                for (const QString &word : language.keywords) {
                    uint16_t &slot = m_index[word.at(0).unicode()];
                    if (slot == 0) {
                        m_buckets.append(QVector<Word>());
                        slot = uint16_t(m_buckets.size());
                    }
                    QVector<Word> &bucket = m_buckets[slot - 1];
                    const auto same
                        = std::find_if(bucket.begin(), bucket.end(), [&](const Word &w) { return w.text == word; });
                    if (same != bucket.end())
                        same->kinds |= 1u << kind;
                    else
                        bucket.append({word, 1u << kind});
                }
            }
        }
        // The longest first, so that "验证代码" wins over "代码".
        for (QVector<Word> &words : m_buckets)
            std::sort(words.begin(), words.end(),
                      [](const Word &a, const Word &b) { return a.text.size() > b.text.size(); });
    }
    explicit WordFinder(const QVector<Language> &table)
        : WordFinder(QVector<const QVector<Language> *>{&table})
    {
    }

    struct Found
    {
        Span span;
        unsigned kinds = 0; // bit k: a word of table k
    };

    // The longest word of the tables at i in lower; an empty span for none.
    // afterWord: a word of a spaced script may follow a letter or digit there.
    Found wordAt(const QString &lower, int i, bool afterWord = false) const
    {
        const int n = lower.size();
        const QChar *d = lower.constData();
        const uint16_t slot = m_index[d[i].unicode()];
        if (slot == 0)
            return {};
        const bool boundaryBefore = afterWord || i == 0 || !isWordChar(d[i - 1]);
        for (const Word &word : m_buckets[slot - 1]) {
            const int size = word.text.size();
            // Spaced scripts: whole words only.
            const bool whole = !isUnspaced(word.text.at(0));
            if ((whole && !boundaryBefore) || size > n - i
                || std::memcmp(d + i, word.text.constData(), size_t(size) * sizeof(QChar)) != 0)
                continue;
            if (whole && i + size < n && isWordChar(d[i + size]))
                continue;
            return {{i, i + size}, word.kinds};
        }
        return {};
    }

    // The words of the tables in lower, in order, none overlapping.
    QVector<Found> find(const QString &lower) const
    {
        QVector<Found> out;
        for (int i = 0; i < lower.size(); ++i) {
            const Found found = wordAt(lower, i);
            if (found.kinds) {
                out.append(found);
                i = found.span.end - 1;
            }
        }
        return out;
    }

private:
    struct Word
    {
        QString text;
        unsigned kinds = 0;
    };
    std::vector<uint16_t> m_index; // a character's bucket + 1, or 0
    QVector<QVector<Word>> m_buckets;
};

// A sentence ends at 。！？；, a line break, or a full stop followed by space.
QVector<Span> sentences(const QString &text)
{
    QVector<Span> out;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        bool end = c == QChar(0x3002) || c == QChar(0xFF01) || c == QChar(0xFF1F) || c == QChar(0xFF1B)
            || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QLatin1Char(';') || c == QLatin1Char('\n')
            || c == QLatin1Char('\r');
        // Not after an initial ("J. Smith").
        if (c == QLatin1Char('.'))
            end = (i + 1 == text.size() || text[i + 1].isSpace())
                && !(i >= 1 && text[i - 1].isLetter() && (i < 2 || !text[i - 2].isLetter()));
        if (end) {
            out.append({start, i});
            start = i + 1;
        }
    }
    out.append({start, int(text.size())});
    return out;
}

// Dates, times and numbers with decimal or thousands separators, blanked
// out so that no part of them reads as a code.
void blankDatesAndAmounts(QString &s)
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
}

// A unit right after a number makes it an amount, a time or a date.
bool followedByUnit(const QString &lower, int at)
{
    static const WordFinder units(
        {{"units", {"元",   "块",    "美元",   "%",       "年",     "月",      "日",      "号",      "岁",  "分钟",
                    "秒",   "小时",  "天",     "个",      "次",     "积分",    "円",      "원",      "usd", "rmb",
                    "cny",  "eur",   "dollar", "dollars", "руб",    "zł",      "minute",  "minutes", "min", "mins",
                    "hour", "hours", "day",    "days",    "second", "seconds", "minuten", "stunden"}}});
    int i = at;
    while (i < lower.size() && lower.at(i).isSpace())
        ++i;
    return i < lower.size() && units.wordAt(lower, i, true).kinds != 0;
}

// What may stand between a keyword and its code: white space, punctuation,
// and words such as "is" or 为. A scan rather than a pattern: it runs for
// every number of a text.
bool isFiller(const QString &lower, Span gap)
{
    static const QString marks = QStringLiteral(":：,，、\"'“”‘’「」『』【】[]()（）<>《》#-=—~");
    static const QStringList words = [] {
        QStringList w{"is",   "are",  "was",    "ist", "lautet", "lauten", "est",    "es",   "é",   "e",    "är",
                      "er",   "la",   "là",     "de",  "do",     "da",     "du",     "your", "ihr", "ihre", "votre",
                      "tu",   "su",   "это",    "ваш", "twój",   "twoj",   "sms",    "otp",  "是",  "为",   "為",
                      "您的", "如下", "として", "は",  "는",     "은",     "입니다", "です", "：",  "code"};
        std::sort(w.begin(), w.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        return w;
    }();
    int i = gap.start;
    while (i < gap.end) {
        const QChar c = lower.at(i);
        if (c.isSpace() || marks.contains(c)) {
            ++i;
            continue;
        }
        bool matched = false;
        for (const QString &word : words) {
            const int end = i + word.size();
            if (end > gap.end || QStringView(lower).mid(i, word.size()) != word)
                continue;
            // A word of a spaced script ends there.
            if (!isUnspaced(word.at(0)) && end < gap.end && isWordChar(lower.at(end)))
                continue;
            i = end;
            matched = true;
            break;
        }
        if (!matched)
            return false;
    }
    return true;
}

// A code is at most 8 characters: kept inline, since a hostile text has
// thousands of candidates.
struct Candidate
{
    Span span;
    QChar code[8];
    int size = 0;
    bool lettersOnly = false;

    QStringView text() const { return QStringView(code, size); }
};

enum Rank { RightAfter = 0, Before = 1, SameSentence = 2, NoRank = 3 };

// Brackets at the very start or end of a message hold its sender.
QVector<Span> senderBrackets(const QString &s)
{
    QVector<Span> out;
    static const QRegularExpression start(QStringLiteral("^\\s*(?:<#>\\s*)?(?:【[^】]{0,40}】|\\[[^\\]]{0,40}\\])"));
    static const QRegularExpression end(QStringLiteral("(?:【[^】]{0,40}】|\\[[^\\]]{0,40}\\])\\s*$"));
    const auto m = start.match(s);
    if (m.hasMatch())
        out.append({int(m.capturedStart()), int(m.capturedEnd())});
    // Only the text's last characters can hold the closing one: a search of
    // the whole text would try every bracket in it.
    int last = s.size();
    while (last > 0 && s.at(last - 1).isSpace())
        --last;
    const int from = std::max(0, last - 42);
    const auto e
        = end.match(s, from, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
    if (e.hasMatch())
        out.append({int(e.capturedStart()), int(e.capturedEnd())});
    return out;
}

bool inside(const QVector<Span> &spans, const Span &s)
{
    for (const Span &o : spans)
        if (s.start >= o.start && s.end <= o.end)
            return true;
    return false;
}

// The tokens of s that may be codes, in order: runs of ASCII letters and
// digits, digit groups joined by a dash or a space read as one.
QVector<Candidate> candidates(const QString &s)
{
    QVector<Span> tokens;
    for (int i = 0; i < s.size();) {
        if (!isAsciiAlnum(s[i])) {
            ++i;
            continue;
        }
        int j = i;
        while (j < s.size() && isAsciiAlnum(s[j]))
            ++j;
        // Part of a longer word of another script ("SMS-код" aside) is no token.
        tokens.append({i, j});
        i = j;
    }
    const auto text = [&](const Span &t) { return s.mid(t.start, t.end - t.start); };
    const auto digitsOnly = [&](const Span &t) {
        for (int i = t.start; i < t.end; ++i)
            if (!isAsciiDigit(s[i]))
                return false;
        return true;
    };
    // A masked card or account number: digits with "*" or "x" beside them.
    const auto masked = [&](const Span &t) {
        const auto isMask = [](QChar c) { return c == QLatin1Char('*') || c == QChar(0xFF0A) || c == QChar(0x2022); };
        for (int i = t.start - 1; i >= 0 && i >= t.start - 2; --i) {
            if (isMask(s[i]))
                return true;
            if (!s[i].isSpace())
                break;
        }
        for (int i = t.end; i < s.size() && i < t.end + 2; ++i) {
            if (isMask(s[i]))
                return true;
            if (!s[i].isSpace())
                break;
        }
        // Money, a phone number, a numbered thing.
        for (int i = t.start - 1; i >= 0 && i >= t.start - 2; --i) {
            if (QStringLiteral("¥￥$€£₽+#№").contains(s[i]))
                return true;
            if (!s[i].isSpace())
                break;
        }
        // Digits with a run of "x" before, after or among them.
        int xs = 0;
        bool digits = false;
        for (int i = t.start; i < t.end; ++i) {
            const QChar c = s[i];
            if (c == QLatin1Char('x') || c == QLatin1Char('X'))
                ++xs;
            else if (isAsciiDigit(c))
                digits = true;
            else
                return false;
        }
        return digits && xs >= 2;
    };

    QVector<Candidate> out;
    // Checks the shape before anything is copied: most tokens are words.
    const auto consider = [&](const Span &span, QStringView code) {
        if (code.size() < 4 || code.size() > 8)
            return;
        Candidate candidate;
        candidate.span = span;
        bool digit = false;
        for (const QChar c : code) {
            if (isAsciiDigit(c))
                digit = true;
            else if (!isAsciiUpper(c))
                return;
            candidate.code[candidate.size++] = c;
        }
        candidate.lettersOnly = !digit;
        out.append(candidate);
    };
    const auto considerToken = [&](const Span &t) {
        const int size = t.end - t.start;
        if (size < 4 || size > 8)
            return;
        for (int i = t.start; i < t.end; ++i)
            if (!isAsciiDigit(s[i]) && !isAsciiUpper(s[i]))
                return;
        if (!masked(t))
            consider(t, QStringView(s).mid(t.start, t.end - t.start));
    };
    for (int i = 0; i < tokens.size();) {
        // Digit groups joined by single dashes or spaces.
        int j = i + 1;
        while (j < tokens.size() && digitsOnly(tokens[j - 1]) && digitsOnly(tokens[j])
               && tokens[j].start == tokens[j - 1].end + 1
               && (s[tokens[j - 1].end] == QLatin1Char('-') || s[tokens[j - 1].end] == QLatin1Char(' ')))
            ++j;
        const Span whole{tokens[i].start, tokens[j - 1].end};
        if (j - i > 1) {
            QString joined;
            bool even = true;
            bool shortParts = true;
            for (int k = i; k < j; ++k) {
                const int length = tokens[k].end - tokens[k].start;
                even = even && length >= 3 && length <= 4;
                shortParts = shortParts && length <= 4;
                joined += text(tokens[k]);
            }
            if (even && joined.size() <= 8) {
                if (!masked(whole))
                    consider(whole, joined);
            } else if (!(shortParts && joined.size() > 8)) {
                // "+86 138 0013 8000" and the like are no code at all; other
                // groups are read part by part.
                for (int k = i; k < j; ++k)
                    considerToken(tokens[k]);
            }
        } else {
            considerToken(tokens[i]);
        }
        i = j;
    }
    return out;
}

} // namespace

QString verificationCode(const QString &message)
{
    enum Kind { Keyword = 1, OtherNumber = 2, OtherCode = 4, Weak = 8 };
    static const WordFinder words({&keywordTable(), &otherNumberTable(), &otherCodeTable(), &weakKeywordTable()});

    QString s = normalised(message);
    blankDatesAndAmounts(s);
    // Positions in lower must be positions in s: a character that
    // lower-cases to two ("İ") is lower-cased alone instead.
    QString lower = s.toLower();
    if (lower.size() != s.size()) {
        lower = s;
        for (QChar &c : lower)
            c = c.toLower();
    }

    // The words of every table in one pass. Keywords that a word just before
    // makes another kind of code ("order code", "coupon code") do not count.
    QVector<Span> keywords;
    QVector<Span> others;
    QVector<Span> weak;
    int otherCodeEnd = -100;
    for (const WordFinder::Found &found : words.find(lower)) {
        if ((found.kinds & Keyword) && found.span.start - otherCodeEnd > 2)
            keywords.append(found.span);
        if (found.kinds & OtherNumber)
            others.append(found.span);
        if (found.kinds & OtherCode)
            otherCodeEnd = found.span.end;
        if (found.kinds & Weak)
            weak.append(found.span);
    }
    if (keywords.isEmpty() && weak.isEmpty())
        return {};

    const QVector<Span> senders = senderBrackets(s);
    const QVector<Span> sentenceSpans = sentences(s);
    const QVector<Candidate> found = candidates(s);

    // Each candidate's rank against the nearest keyword before and after it
    // in its sentence.
    QVector<Rank> ranks(found.size(), NoRank);
    QVector<int> distances(found.size(), INT_MAX);
    const auto firstKeywordFrom = [&](int position) {
        return std::lower_bound(keywords.begin(), keywords.end(), position,
                                [](const Span &k, int at) { return k.start < at; });
    };
    int sentence = 0;
    int otherIndex = 0;
    for (int c = 0; c < found.size(); ++c) {
        const Candidate &candidate = found[c];
        const Span span = candidate.span;
        if (inside(senders, span) || followedByUnit(lower, span.end))
            continue;
        while (sentence + 1 < sentenceSpans.size() && sentenceSpans[sentence].end <= span.start)
            ++sentence;
        const Span here = sentenceSpans[sentence];
        const auto after = firstKeywordFrom(span.end);
        const Span *next = after != keywords.end() && after->start < here.end ? &*after : nullptr;
        const Span *previous = nullptr;
        if (after != keywords.begin() && std::prev(after)->end <= span.start && std::prev(after)->start >= here.start)
            previous = &*std::prev(after);
        // A word of the other table just before the number, with no keyword
        // after it: a card tail, an order number.
        while (otherIndex < others.size() && others[otherIndex].end <= span.start - 12)
            ++otherIndex;
        // It names the first number after it only.
        const auto digitBetween = [&](int from) {
            for (int i = from; i < span.start; ++i)
                if (isAsciiDigit(s[i]))
                    return true;
            return false;
        };
        bool otherNumber = false;
        for (int p = otherIndex; p < others.size() && others[p].end <= span.start; ++p)
            otherNumber
                = otherNumber || ((!previous || previous->start < others[p].end) && !digitBetween(others[p].end));
        if (otherNumber)
            continue;
        if (previous) {
            const int distance = span.start - previous->end;
            if (distance <= 24 && isFiller(lower, {previous->end, span.start})) {
                ranks[c] = RightAfter;
                distances[c] = distance;
                continue;
            }
        }
        // Right after a word that names a code only there.
        const auto weakAfter
            = std::lower_bound(weak.begin(), weak.end(), span.start, [](const Span &k, int at) { return k.end <= at; });
        if (weakAfter != weak.begin()) {
            const Span &w = *std::prev(weakAfter);
            if (span.start - w.end <= 4 && isFiller(lower, {w.end, span.start})) {
                ranks[c] = RightAfter;
                distances[c] = span.start - w.end;
                continue;
            }
        }
        // Letters alone are a code only right after a keyword.
        if (candidate.lettersOnly)
            continue;
        if (next && next->start - span.end <= 48) {
            ranks[c] = Before;
            distances[c] = next->start - span.end;
            continue;
        }
        const int before = previous ? span.start - previous->end : INT_MAX;
        const int later = next ? next->start - span.end : INT_MAX;
        if (previous || next) {
            ranks[c] = SameSentence;
            distances[c] = std::min(before, later);
        }
    }

    // The best rank decides; within it, one code, or a clearly nearest one.
    Rank best = NoRank;
    for (Rank r : ranks)
        best = std::min(best, r);
    if (best == NoRank)
        return {};
    QStringView code;
    int nearest = INT_MAX;
    int second = INT_MAX;
    for (int c = 0; c < found.size(); ++c) {
        if (ranks[c] != best)
            continue;
        if (found[c].text() == code) {
            nearest = std::min(nearest, distances[c]);
            continue;
        }
        if (distances[c] < nearest) {
            second = code.isEmpty() ? second : nearest;
            nearest = distances[c];
            code = found[c].text();
        } else {
            second = std::min(second, distances[c]);
        }
    }
    if (second == INT_MAX)
        return code.toString();
    // Two codes as near as each other: unsure, so none.
    if (best == SameSentence && nearest * 3 < second)
        return code.toString();
    return {};
}
