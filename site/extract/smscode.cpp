#include "smscode.h"

#include "senders.h"

#include <QSet>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace {

// The words that say a verification code is near, one row a language. Words
// of scripts that put spaces between words match as whole words (a word that
// only begins with one does not count); Chinese, Japanese and Korean ones
// anywhere, since those scripts do not, or attach particles.
struct Language
{
    QStringList keywords;
};

const QVector<Language> &keywordTable()
{
    static const QVector<Language> table{
        {/* zh-Hans */
         {"验证码", "校验码", "动态码", "确认码", "激活码", "认证码", "安全码", "动态密码", "验证代码", "安全代码",
          "登录码", "短信码", "代码", "交易密码", "一次性密码"}},
        {/* zh-Hant */
         {"驗證碼", "校驗碼", "動態碼", "確認碼", "激活碼", "認證碼", "安全碼", "動態密碼", "驗證代碼", "安全代碼",
          "登入碼", "代碼", "交易密碼", "一次性密碼"}},
        {/* en */
         {"code", "codes", "otp", "pin", "passcode", "password", "tan", "verification", "verify", "verifying",
          "one-time"}},
        {/* de */
         {"code", "tan", "mobiletan", "smstan", "pushtan", "chiptan", "passwort", "kennwort", "bestätigungscode",
          "aktivierungscode", "sicherheitscode", "freischaltcode"}},
        {/* ru */ {"код", "кода", "коду", "кодом", "пароль", "пароля"}},
        {/* uk */ {"код", "коду", "пароль", "пароля"}},
        {/* pl */ {"kod", "kodu", "kodem", "hasło", "hasła"}},
        {/* vi */ {"mã", "ma xac thuc", "ma xac nhan", "ma otp", "ma kich hoat", "mã kích hoạt"}},
        {/* es */ {"código", "codigo", "clave"}},
        {/* pt */ {"código", "codigo", "senha"}},
        {/* fr */ {"code", "mot de passe"}},
        {/* it */ {"codice"}},
        {/* tr */ {"kod", "kodu", "kodunuz", "şifre", "şifreniz"}},
        {/* id */ {"kode", "sandi"}},
        {/* ja */ {"コード", "認証番号", "確認番号", "暗証番号", "パスワード"}},
        {/* ko */ {"코드", "인증번호", "확인번호", "비밀번호"}},
        {/* fa */ {"رمز", "کد"}},
        {/* ar */ {"رمز", "كود"}},
        {/* he */ {"קוד", "הקוד", "סיסמה", "הסיסמה", "סיסמא"}},
        {/* hi */ {"कोड", "ओटीपी", "पासवर्ड"}},
        {/* el */ {"κωδικός", "κωδικό", "κωδικού", "κωδικοσ", "κωδικο", "κωδικου"}},
        {/* ca */ {"codi", "verificació"}},
        {/* af */ {"kode", "verifikasiekode"}},
        {/* nl */ {"code", "verificatiecode"}},
        {/* sv */ {"kod", "koden", "verifieringskod"}},
        {/* da, nb */ {"kode", "koden", "bekræftelseskode"}},
        {/* ro */ {"cod", "codul", "verificare"}},
        {/* cs */ {"kód", "kódu", "ověřovací"}},
        {/* hu */ {"kód", "kódod", "kódja", "ellenőrző"}},
    };
    return table;
}

// Words that name a code only when it follows them at once: "验证（5521）",
// "输入 920133 以登入".
const QVector<Language> &weakKeywordTable()
{
    static const QVector<Language> table{
        {/* zh-Hans */ {"验证", "输入"}},
        {/* zh-Hant */ {"驗證", "輸入"}},
        // At the end of a message of links: "… or manually enter: 739182".
        {/* en */ {"manually enter", "enter manually"}},
    };
    return table;
}

// Words that make a number near them something other than a code: an order,
// a parcel, a card or an account, money, a phone. One row a language.
const QVector<Language> &otherNumberTable()
{
    static const QVector<Language> table{
        {/* zh-Hans */ {"订单", "单号", "运单", "快递", "取件",   "提货",   "优惠", "券",     "兑换", "邀请", "尾号",
                        "尾数", "卡号", "账号", "账户", "帐户",   "金额",   "余额", "人民币", "编号", "电话", "致电",
                        "拨打", "热线", "客服", "手机", "末四位", "后四位", "预订", "取餐",   "房号"}},
        {/* zh-Hant */ {"訂單", "單號", "運單", "取件", "提貨", "優惠", "兌換", "邀請", "尾號", "尾數", "卡號",
                        "帳號", "帳戶", "金額", "餘額", "編號", "電話", "致電", "撥打", "熱線", "客服", "預訂"}},
        {/* en */ {"order",       "tracking", "track",    "coupon", "promo",     "discount", "voucher",
                   "reservation", "booking",  "purchase", "ref",    "reference", "card",     "account",
                   "acct",        "ending",   "ends",     "amount", "balance",   "parcel",   "pickup",
                   "pick-up",     "locker",   "call",     "phone",  "tel",       "invoice",  "room",
                   "flight",      "gift",     "text",     "txt",    "reply",     "send",     "dial"}},
        {/* de */ {"bestellung", "sendung", "gutschein", "konto", "karte", "betrag", "rufnummer"}},
        {/* ru */ {"заказ", "заказа", "трек", "карта", "карты", "счет", "счёт", "сумма"}},
        {/* pl */ {"zamówienie", "zamówienia", "przesyłka", "paczka", "karta", "konto", "kwota"}},
        {/* ja */ {"注文", "お問い合わせ", "口座", "カード"}},
        {/* ko */ {"주문", "송장", "계좌", "카드"}},
    };
    return table;
}

// Words that make the code after them another kind of code: "order code",
// "coupon code", 取件码 is not one. One row a language.
const QVector<Language> &otherCodeTable()
{
    static const QVector<Language> table{
        {/* zh-Hans */ {"订单", "取件", "提货", "优惠", "优惠券", "兑换", "邀请", "推荐", "预订", "取餐", "条形",
                        "邮政"}},
        {/* zh-Hant */ {"訂單", "取件", "提貨", "優惠", "兌換", "邀請", "推薦", "預訂", "條碼"}},
        {/* en */
         {"order",   "tracking", "coupon",     "promo",    "discount", "voucher", "reservation", "booking", "purchase",
          "gift",    "invite",   "invitation", "referral", "bar",      "zip",     "post",        "postal",  "pickup",
          "pick-up", "parcel",   "locker",     "area",     "country",  "dress",   "source",      "qr"}},
        {/* de */ {"gutschein", "rabatt", "bestell"}},
        {/* ru */ {"промо", "заказа"}},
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
    if (c.unicode() < 0x80)
        return isAsciiAlnum(c);
    return !isUnspaced(c) && c.isLetterOrNumber();
}

bool isOneOf(QChar c, const char16_t *set)
{
    for (; *set; ++set)
        if (c.unicode() == *set)
            return true;
    return false;
}

// One character as the word tables have it: lower-cased alone, so that
// positions stay ("İ" would lower-case to two).
QChar lowered(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return u >= 'A' && u <= 'Z' ? QChar(ushort(u + 32)) : c;
    return c.toLower();
}

// The text with full-width digits and letters, and Arabic and Persian
// digits, as ASCII, one character for one.
QString normalised(const QString &message)
{
    const int n = message.size();
    QString s(n, Qt::Uninitialized);
    const QChar *in = message.constData();
    QChar *out = s.data();
    for (int i = 0; i < n; ++i) {
        ushort u = in[i].unicode();
        if (u >= 0xFF10 && u <= 0xFF19)
            u = ushort(u - 0xFF10 + '0');
        else if (u >= 0x0660 && u <= 0x0669) // Arabic-Indic
            u = ushort(u - 0x0660 + '0');
        else if (u >= 0x06F0 && u <= 0x06F9) // Persian
            u = ushort(u - 0x06F0 + '0');
        else if (u >= 0xFF21 && u <= 0xFF3A)
            u = ushort(u - 0xFF21 + 'A');
        else if (u >= 0xFF41 && u <= 0xFF5A)
            u = ushort(u - 0xFF41 + 'a');
        out[i] = QChar(u);
    }
    return s;
}

// The forms of dates, times and amounts, read from a position of a text:
// each returns where the form starting at p ends, or -1.
class DateForms
{
public:
    explicit DateForms(const QString &s)
        : m_d(s.constData())
        , m_n(s.size())
    {
    }

    // ASCII digits from from on, at most most of them.
    int digits(int from, int most) const
    {
        int i = from;
        while (i < m_n && i - from < most && isAsciiDigit(m_d[i]))
            ++i;
        return i - from;
    }
    // 2024-01-02, 2024/1/2, 2024年1月2日
    int fullDate(int p) const
    {
        if (digits(p, 4) != 4 || !isAt(p + 4, u"-/.年"))
            return -1;
        int i = p + 5;
        int k = digits(i, 2);
        if (k == 0 || !isAt(i + k, u"-/.月"))
            return -1;
        i += k + 1;
        k = digits(i, 2);
        if (k == 0)
            return -1;
        i += k;
        return isAt(i, u"日号") ? i + 1 : i;
    }
    // 7月8日, then 12/3 or 12/3/2024, then 12:30 or 12:30:15
    int shortForm(int p) const
    {
        int end = monthDay(p);
        if (end < 0)
            end = slashed(p);
        return end >= 0 ? end : clock(p);
    }
    // 1.5, 1,000.00
    int amount(int p) const
    {
        int i = p + digits(p, m_n);
        if (!isAt(i, u".,") || digits(i + 1, 1) == 0)
            return -1;
        while (isAt(i, u".,") && digits(i + 1, 1) == 1)
            i += 1 + digits(i + 1, m_n);
        return i;
    }

private:
    bool isAt(int i, const char16_t *set) const { return i < m_n && isOneOf(m_d[i], set); }
    int monthDay(int p) const
    {
        const int k = digits(p, 2);
        if (k == 0 || !isAt(p + k, u"月"))
            return -1;
        int i = p + k + 1;
        const int m = digits(i, 2);
        if (m == 0)
            return -1;
        i += m;
        return isAt(i, u"日号") ? i + 1 : i;
    }
    int slashed(int p) const
    {
        const int k = digits(p, 2);
        if (k == 0 || !isAt(p + k, u"/"))
            return -1;
        int i = p + k + 1;
        const int m = digits(i, 2);
        if (m == 0)
            return -1;
        i += m;
        if (isAt(i, u"/")) {
            const int y = digits(i + 1, 4);
            if (y >= 2)
                i += 1 + y;
        }
        return i;
    }
    int clock(int p) const
    {
        const int k = digits(p, 2);
        if (k == 0 || !isAt(p + k, u":：") || digits(p + k + 1, 2) != 2)
            return -1;
        int i = p + k + 3;
        if (isAt(i, u":：") && digits(i + 1, 2) == 2)
            i += 3;
        return i;
    }

    const QChar *m_d;
    const int m_n;
};

// Dates, times and numbers with decimal or thousands separators, blanked out
// so that no part of them reads as a code (see DateForms). Read from the
// leftmost digit that starts one, the first form that fits winning; a scan,
// since a pattern search slows down on thousands of them.
void blankDatesAndAmounts(QString &s)
{
    const int n = s.size();
    QChar *d = s.data();
    const DateForms forms(s);
    int p = 0;
    while (p < n) {
        if (!isAsciiDigit(d[p])) {
            ++p;
            continue;
        }
        const int runEnd = p + forms.digits(p, n);
        int end = forms.fullDate(p);
        if (end < 0)
            end = forms.shortForm(p);
        if (end < 0)
            end = forms.amount(p);
        // Inside a longer run of digits, only a full date can start 4 before
        // its end, and another form 2 before it.
        if (end < 0 && runEnd - 4 > p && (end = forms.fullDate(runEnd - 4)) >= 0)
            p = runEnd - 4;
        if (end < 0 && runEnd - 2 > p && (end = forms.shortForm(runEnd - 2)) >= 0)
            p = runEnd - 2;
        if (end >= 0) {
            std::fill(d + p, d + end, QLatin1Char('~'));
            p = end;
        } else {
            p = runEnd;
        }
    }
}

struct Span
{
    int start = 0;
    int end = 0; // one past the last character
};

bool isLatinLetter(QChar c)
{
    return isAsciiAlnum(c) && !isAsciiDigit(c);
}

// Whether the run of non-space characters is an address: with a scheme or
// "www.", or a host with a dot and a top-level name of letters before a "/"
// ("v.example.com/123456"). One look at each character: a hostile text is
// thousands of runs.
bool isLink(const QString &s, Span run)
{
    const QChar *d = s.constData();
    if (run.end - run.start >= 4 && lowered(d[run.start]) == QLatin1Char('w')
        && lowered(d[run.start + 1]) == QLatin1Char('w') && lowered(d[run.start + 2]) == QLatin1Char('w')
        && d[run.start + 3] == QLatin1Char('.'))
        return true;
    int dot = -1;
    for (int i = run.start; i < run.end; ++i) {
        const QChar c = d[i];
        if (c == QLatin1Char('/')) {
            if (i > run.start && d[i - 1] == QLatin1Char(':'))
                return i + 1 < run.end && d[i + 1] == QLatin1Char('/');
            // A host: letters, digits, dashes and dots, the last part two letters or more.
            if (dot < 0 || i - dot - 1 < 2)
                return false;
            for (int k = dot + 1; k < i; ++k)
                if (!isLatinLetter(d[k]))
                    return false;
            return true;
        }
        if (c == QLatin1Char('.')) {
            if (i == run.start)
                return false;
            dot = i;
        } else if (c != QLatin1Char(':') && c != QLatin1Char('-') && !isAsciiAlnum(c)) {
            return false;
        }
    }
    return false;
}

// Links blanked out: digits in an address are a page's, never a code. Only
// the runs with a "/" or a "www." are looked at, each once.
void blankLinks(QString &s)
{
    const int n = s.size();
    QChar *d = s.data();
    for (int i = 0; i < n; ++i) {
        const bool slash = d[i] == QLatin1Char('/');
        const bool www = lowered(d[i]) == QLatin1Char('w') && i + 3 < n && lowered(d[i + 1]) == QLatin1Char('w')
            && lowered(d[i + 2]) == QLatin1Char('w') && d[i + 3] == QLatin1Char('.');
        if (!slash && !www)
            continue;
        int start = i;
        while (start > 0 && !d[start - 1].isSpace())
            --start;
        int end = i;
        while (end < n && !d[end].isSpace())
            ++end;
        // An address may follow a colon or an opening bracket without a space.
        while (start < end && isOneOf(d[start], u"(（[【<《\"'“‘:："))
            ++start;
        if (start < end && isLink(s, {start, end}))
            std::fill(d + start, d + end, QLatin1Char('~'));
        i = end;
    }
}

// A message written in capitals: its words are capitals too, so capitals
// alone tell no code from a word.
bool isWrittenInCapitals(const QString &s)
{
    int upper = 0;
    int lower = 0;
    for (const QChar c : s) {
        if (isAsciiUpper(c))
            ++upper;
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            ++lower;
    }
    return upper >= 12 && lower * 10 <= upper;
}

// Words that stand right after a code's keyword in messages, in capitals:
// "DONT SHARE OTP WITH ANYONE", "Your code: NEVER share it". None is a code.
bool isCommonWord(QStringView token)
{
    static const QStringList words{
        "ABOUT",  "ABOVE",  "ACCOUNT", "ACTIVE",  "AFTER",  "AGAIN",  "ALSO",     "ANYONE", "ASKS",  "BANK",
        "BEEN",   "BEFORE", "BELOW",   "CALL",    "CARE",   "CHANGE", "CHECK",    "CODE",   "CODES", "CONFIRM",
        "COULD",  "DEAR",   "DOES",    "DONE",    "DONT",   "EACH",   "ELSE",     "EMAIL",  "ENTER", "EVEN",
        "EVER",   "EXPIRE", "EXPIRED", "EXPIRES", "FROM",   "GIVE",   "HAVE",     "HELP",   "HERE",  "INTO",
        "JUST",   "KEEP",   "LINK",    "LOGIN",   "MORE",   "MOST",   "MUST",     "NEED",   "NEVER", "NEXT",
        "NONE",   "ONCE",   "ONLY",    "OTHER",   "OTHERS", "OVER",   "PASSWORD", "PLEASE", "REPLY", "REQUEST",
        "RESET",  "SAFE",   "SECRET",  "SEND",    "SENT",   "SHALL",  "SHARE",    "SHOULD", "SHOWN", "SIGN",
        "SIGNIN", "SOME",   "SOON",    "STAFF",   "STOP",   "SUCH",   "SURE",     "TEXT",   "THAN",  "THAT",
        "THEM",   "THEN",   "THERE",   "THESE",   "THEY",   "THIS",   "THOSE",    "TIME",   "TODAY", "TOKEN",
        "UNTIL",  "UPDATE", "USED",    "USER",    "USING",  "VALID",  "VERIFIED", "VERIFY", "VERY",  "WERE",
        "WHAT",   "WHEN",   "WHERE",   "WHICH",   "WILL",   "WITH",   "WITHIN",   "WOULD",  "YOUR",  "YOURS"};
    static const QSet<QString> set(words.begin(), words.end());
    return set.contains(token.toString());
}

// Finds the words of tables in a text in one pass, in any case: the words are
// bucketed by their first character, the longest first.
class WordFinder
{
public:
    // Each table's words are of the kind at the same place in kinds.
    explicit WordFinder(const QVector<const QVector<Language> *> &tables)
        : m_index(0x10000, 0)
    {
        std::vector<uint16_t> byLower(0x10000, 0);
        for (int kind = 0; kind < tables.size(); ++kind) {
            for (const Language &language : *tables[kind]) {
                for (const QString &word : language.keywords) {
                    uint16_t &slot = byLower[word.at(0).unicode()];
                    if (slot == 0) {
                        // Spaced scripts: whole words only.
                        m_buckets.push_back({!isUnspaced(word.at(0)), {}});
                        slot = uint16_t(m_buckets.size());
                    }
                    std::vector<Word> &bucket = m_buckets[slot - 1].words;
                    const auto same
                        = std::find_if(bucket.begin(), bucket.end(), [&](const Word &w) { return w.text == word; });
                    if (same != bucket.end())
                        same->kinds |= 1u << kind;
                    else
                        bucket.push_back({word, 1u << kind});
                }
            }
        }
        // Every character that lower-cases to a first character leads to its
        // bucket.
        for (int u = 0; u < 0x10000; ++u)
            m_index[size_t(u)] = byLower[lowered(QChar(ushort(u))).unicode()];
        // The longest first, so that "验证代码" wins over "代码".
        for (Bucket &bucket : m_buckets)
            std::stable_sort(bucket.words.begin(), bucket.words.end(),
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

    // The longest word of the tables at i in text that ends by end; an empty
    // span for none. afterWord: a word of a spaced script may follow a letter
    // or digit there.
    Found wordAt(const QString &text, int i, int end, bool afterWord = false) const
    {
        const QChar *d = text.constData();
        const uint16_t slot = m_index[d[i].unicode()];
        if (slot == 0)
            return {};
        const Bucket &bucket = m_buckets[slot - 1];
        if (bucket.whole && !afterWord && i > 0 && isWordChar(d[i - 1]))
            return {};
        for (const Word &word : bucket.words) {
            const int size = word.text.size();
            if (size > end - i || !sameFrom(d + i + 1, word.text.constData() + 1, size - 1))
                continue;
            if (bucket.whole && i + size < end && isWordChar(d[i + size]))
                continue;
            return {{i, i + size}, word.kinds};
        }
        return {};
    }
    Found wordAt(const QString &text, int i, bool afterWord = false) const
    {
        return wordAt(text, i, text.size(), afterWord);
    }

    // Each word of the tables in text, in order, none overlapping.
    template <typename Take>
    void find(const QString &text, Take take) const
    {
        for (int i = 0; i < text.size(); ++i) {
            const Found found = wordAt(text, i);
            if (found.kinds) {
                take(found);
                i = found.span.end - 1;
            }
        }
    }

private:
    static bool sameFrom(const QChar *text, const QChar *word, int size)
    {
        for (int k = 0; k < size; ++k)
            if (lowered(text[k]) != word[k])
                return false;
        return true;
    }

    struct Word
    {
        QString text;
        unsigned kinds = 0;
    };
    struct Bucket
    {
        bool whole = false;
        std::vector<Word> words;
    };
    std::vector<uint16_t> m_index; // a character's bucket + 1, or 0
    std::vector<Bucket> m_buckets;
};

// The sentences of a text, asked for in order: one ends at 。！？；!?;, a line
// break, or a full stop followed by space.
class Sentences
{
public:
    explicit Sentences(const QString &text)
        : m_text(text)
        , m_current{0, endFrom(0)}
    {
    }

    // The sentence that holds position; positions must not go back.
    Span at(int position)
    {
        while (m_current.end <= position && m_current.end < m_text.size())
            m_current = {m_current.end + 1, endFrom(m_current.end + 1)};
        return m_current;
    }

private:
    int endFrom(int from) const
    {
        const int n = m_text.size();
        for (int i = from; i < n; ++i) {
            const QChar c = m_text[i];
            switch (c.unicode()) {
            case u'。':
            case u'！':
            case u'？':
            case u'；':
            case u'!':
            case u'?':
            case u';':
            case u'\n':
            case u'\r':
                return i;
            default:
                break;
            }
            // Not after an initial ("J. Smith").
            if (c == QLatin1Char('.') && (i + 1 == n || m_text[i + 1].isSpace())
                && !(i >= 1 && m_text[i - 1].isLetter() && (i < 2 || !m_text[i - 2].isLetter())))
                return i;
        }
        return n;
    }

    const QString &m_text;
    Span m_current;
};

// A unit right after a number makes it an amount, a time or a date.
bool followedByUnit(const QString &s, int at)
{
    static const WordFinder units(
        {{/* units */ {"元",   "块",    "美元",   "%",       "年",     "月",      "日",      "号",      "岁",  "分钟",
                       "秒",   "小时",  "天",     "个",      "次",     "积分",    "円",      "원",      "usd", "rmb",
                       "cny",  "eur",   "dollar", "dollars", "руб",    "zł",      "minute",  "minutes", "min", "mins",
                       "hour", "hours", "day",    "days",    "second", "seconds", "minuten", "stunden"}}});
    int i = at;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i < s.size() && units.wordAt(s, i, true).kinds != 0;
}

// What may stand between a keyword and its code: white space, punctuation,
// and words such as "is" or 为.
bool isFiller(const QString &s, Span gap)
{
    static const WordFinder words({{/* filler */ {
        "is", "are", "was", "ist", "lautet", "lauten", "est", "es", "é", "e", "är", "er", "la", "là", "de", "do", "da",
        "du", "your", "ihr", "ihre", "votre", "tu", "su", "это", "ваш", "twój", "twoj", "sms", "otp", "是", "为", "為",
        "您的", "如下", "として", "は", "는", "은", "입니다", "です", "：", "code",
        /* fa, ar: "your login", "one-time" */
        "شما", "ورود", "عبور", "یکبار", "مصرف", "پویا", "است", "هو", "الخاص", "بك",
        /* he: "the verification", "your", "is", "one-time" */
        "האימות", "לאימות", "שלך", "הוא", "היא", "החד", "פעמית",
        /* hi, el, ca, sv, da, nb, ro, cs */
        "है", "आपका", "आपकी", "επιβεβαίωσης", "επιβεβαίωσής", "είναι", "σας", "σου", "és", "teu", "din", "tău", "este",
        "je"}}});
    int i = gap.start;
    while (i < gap.end) {
        const QChar c = s.at(i);
        if (c.isSpace() || isOneOf(c, u":：,，、\"'“”‘’「」『』【】[]()（）<>《》#-=—~")) {
            ++i;
            continue;
        }
        const WordFinder::Found found = words.wordAt(s, i, gap.end, true);
        if (!found.kinds)
            return false;
        i = found.span.end;
    }
    return true;
}

bool isArabicScript(QChar c)
{
    return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF;
}

// Sender names in brackets are never codes.
bool inside(const std::vector<SenderBracket> &senders, const Span &s)
{
    for (const SenderBracket &o : senders)
        if (s.start >= o.start && s.end <= o.end)
            return true;
    return false;
}

// A masked card or account number (digits with "*", "•" or a run of "x"), or
// a number after a currency sign, "+", "#" or "№".
bool isMasked(const QString &s, Span t)
{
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
    for (int i = t.start - 1; i >= 0 && i >= t.start - 2; --i) {
        if (isOneOf(s[i], u"¥￥$€£₽+#№"))
            return true;
        if (!s[i].isSpace())
            break;
    }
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
}

// The most characters a code has; digits alone may be longer, but only
// right after a keyword of a script that gives them so (رمز 1234567890).
constexpr int kMostCode = 8;
constexpr int kMostDigits = 10;

// A token that may be a code. Kept inline, since a hostile text has
// thousands.
struct Candidate
{
    Span span;
    QChar code[kMostDigits];
    int size = 0;
    bool lettersOnly = false;
    bool lowerCase = false;  // small letters with its digits: "ab1234"
    bool longDigits = false; // more than kMostCode digits

    QStringView text() const { return QStringView(code, size); }
};

// Digits and then small letters only: "10mins", "2nd".
bool isQuantity(QStringView token)
{
    int i = 0;
    while (i < token.size() && isAsciiDigit(token[i]))
        ++i;
    if (i == 0 || i == token.size())
        return false;
    for (; i < token.size(); ++i)
        if (token[i] < QLatin1Char('a') || token[i] > QLatin1Char('z'))
            return false;
    return true;
}

int tokenEnd(const QString &s, int i)
{
    while (i < s.size() && isAsciiAlnum(s[i]))
        ++i;
    return i;
}

bool digitsOnly(const QString &s, Span t)
{
    for (int i = t.start; i < t.end; ++i)
        if (!isAsciiDigit(s[i]))
            return false;
    return true;
}

// The span as a candidate, its letters and digits the code: 4 to 8 of them,
// digits or capitals, or small letters with digits (but a number with small
// letters after it is a quantity: "10mins", "2nd").
std::optional<Candidate> candidateOf(const QString &s, Span span)
{
    Candidate candidate;
    candidate.span = span;
    bool digit = false;
    bool letter = false;
    bool lower = false;
    for (int i = span.start; i < span.end; ++i) {
        const QChar c = s[i];
        if (!isAsciiAlnum(c))
            continue;
        if (candidate.size == kMostDigits)
            return std::nullopt;
        if (isAsciiDigit(c))
            digit = true;
        else if (isAsciiUpper(c))
            letter = true;
        else
            lower = true;
        candidate.code[candidate.size++] = c;
    }
    if (candidate.size < 4 || (candidate.size > kMostCode && (letter || lower)))
        return std::nullopt;
    if (lower && (!digit || isQuantity(candidate.text())))
        return std::nullopt;
    candidate.lettersOnly = !digit;
    candidate.lowerCase = lower;
    candidate.longDigits = candidate.size > kMostCode;
    return candidate;
}

// Capitals and digits in two parts of 3 or 4 joined by a dash, with letters
// and digits both: "AB1-XY2", given with its dash.
std::optional<Candidate> dashedOf(const QString &s, Span first)
{
    const int n = s.size();
    const int firstSize = first.end - first.start;
    if (firstSize < 3 || firstSize > 4 || first.end + 1 >= n || s[first.end] != QLatin1Char('-'))
        return std::nullopt;
    const Span second{first.end + 1, tokenEnd(s, first.end + 1)};
    const int secondSize = second.end - second.start;
    if (secondSize < 3 || secondSize > 4 || (second.end < n && s[second.end] == QLatin1Char('-')))
        return std::nullopt;
    Candidate candidate;
    candidate.span = {first.start, second.end};
    bool digit = false;
    bool letter = false;
    for (int i = first.start; i < second.end; ++i) {
        const QChar c = s[i];
        if (isAsciiDigit(c))
            digit = true;
        else if (isAsciiUpper(c))
            letter = true;
        else if (c != QLatin1Char('-'))
            return std::nullopt;
        candidate.code[candidate.size++] = c;
    }
    if (!digit || !letter)
        return std::nullopt;
    return candidate;
}

// Digit groups joined by single dashes or spaces from first on: "123-456",
// "138 0013 8000".
struct DigitGroups
{
    Span whole;
    int parts = 1;
    int joined = 0;         // their digits
    bool even = false;      // each part 3 or 4 digits
    bool shortParts = true; // each part at most 4 digits
};

DigitGroups digitGroups(const QString &s, Span first)
{
    const int n = s.size();
    DigitGroups g;
    g.joined = first.end - first.start;
    g.even = g.joined >= 3 && g.joined <= 4;
    g.shortParts = g.joined <= 4;
    Span last = first;
    if (digitsOnly(s, first)) {
        while (last.end + 1 < n && (s[last.end] == QLatin1Char('-') || s[last.end] == QLatin1Char(' '))
               && isAsciiAlnum(s[last.end + 1])) {
            const Span next{last.end + 1, tokenEnd(s, last.end + 1)};
            if (!digitsOnly(s, next))
                break;
            const int length = next.end - next.start;
            g.even = g.even && length >= 3 && length <= 4;
            g.shortParts = g.shortParts && length <= 4;
            g.joined += length;
            ++g.parts;
            last = next;
        }
    }
    g.whole = {first.start, last.end};
    return g;
}

// Each token of s that may be a code, in order, to take(Candidate): runs of
// ASCII letters and digits; digit groups joined by single dashes or spaces
// read as one.
template <typename Take>
void forEachCandidate(const QString &s, Take take)
{
    const auto offer = [&](Span span) {
        if (const std::optional<Candidate> candidate = candidateOf(s, span))
            take(*candidate);
    };
    const auto offerToken = [&](Span t) {
        if (t.end - t.start >= 4 && t.end - t.start <= kMostDigits && !isMasked(s, t))
            offer(t);
    };
    int i = 0;
    while (i < s.size()) {
        if (!isAsciiAlnum(s[i])) {
            ++i;
            continue;
        }
        const Span first{i, tokenEnd(s, i)};
        if (const std::optional<Candidate> dashed = dashedOf(s, first)) {
            if (!isMasked(s, dashed->span))
                take(*dashed);
            i = dashed->span.end;
            continue;
        }
        const DigitGroups g = digitGroups(s, first);
        if (g.parts == 1) {
            offerToken(first);
        } else if (g.even && g.joined <= 8) {
            if (!isMasked(s, g.whole))
                offer(g.whole);
        } else if (!(g.shortParts && g.joined > 8)) {
            // "+86 138 0013 8000" and the like are no code at all; other
            // groups are read part by part.
            for (int k = g.whole.start; k < g.whole.end;) {
                const Span part{k, tokenEnd(s, k)};
                offerToken(part);
                k = part.end + 1;
            }
        }
        i = g.whole.end;
    }
}

enum Rank { RightAfter = 0, Before = 1, SameSentence = 2, NoRank = 3 };

// The candidates of the best rank, in order: one code, or a clearly nearest
// one; two codes as near as each other leave it unsure.
class Tally
{
public:
    void add(Rank rank, int distance, const Candidate &candidate)
    {
        if (rank > m_best)
            return;
        if (rank < m_best) {
            *this = Tally();
            m_best = rank;
        }
        if (candidate.text() == m_code.text()) {
            m_nearest = std::min(m_nearest, distance);
        } else if (distance < m_nearest) {
            if (m_code.size)
                m_second = m_nearest;
            m_nearest = distance;
            m_code = candidate;
        } else {
            m_second = std::min(m_second, distance);
        }
    }

    QString code() const
    {
        if (m_best == NoRank)
            return {};
        if (m_second == INT_MAX || (m_best == SameSentence && m_nearest * 3 < m_second))
            return m_code.text().toString();
        return {};
    }

private:
    Rank m_best = NoRank;
    Candidate m_code;
    int m_nearest = INT_MAX;
    int m_second = INT_MAX;
};

// The words of every table, in order. Keywords that a word just before
// makes another kind of code ("order code", "coupon code") do not count.
struct Words
{
    std::vector<Span> keywords;
    std::vector<Span> others; // that make a number near them no code
    std::vector<Span> weak;   // that name a code right after them only
};

Words wordsIn(const QString &s)
{
    enum Kind { Keyword = 1, OtherNumber = 2, OtherCode = 4, Weak = 8 };
    static const WordFinder finder({&keywordTable(), &otherNumberTable(), &otherCodeTable(), &weakKeywordTable()});
    Words words;
    // Room for as many as a hostile text can hold: untouched room costs
    // nothing, and growing would copy them all again.
    words.keywords.reserve(size_t(s.size()) / 2 + 1);
    int otherCodeEnd = -100;
    finder.find(s, [&](const WordFinder::Found &found) {
        if ((found.kinds & Keyword) && found.span.start - otherCodeEnd > 2)
            words.keywords.push_back(found.span);
        if (found.kinds & OtherNumber)
            words.others.push_back(found.span);
        if (found.kinds & OtherCode)
            otherCodeEnd = found.span.end;
        if (found.kinds & Weak)
            words.weak.push_back(found.span);
    });
    return words;
}

// Ranks each candidate, in order, against the nearest keyword before and
// after it in its sentence, into a tally.
class Ranker
{
public:
    Ranker(const QString &s, const Words &words)
        : m_s(s)
        , m_words(words)
        , m_senders(senderBrackets(s))
        , m_sentences(s)
    {
    }

    void rank(const Candidate &candidate)
    {
        const Span span = candidate.span;
        if (inside(m_senders, span) || followedByUnit(m_s, span.end))
            return;
        const std::vector<Span> &keywords = m_words.keywords;
        const Span here = m_sentences.at(span.start);
        const auto after = std::lower_bound(keywords.begin(), keywords.end(), span.end,
                                            [](const Span &k, int at) { return k.start < at; });
        const Span *next = after != keywords.end() && after->start < here.end ? &*after : nullptr;
        const Span *previous = nullptr;
        if (after != keywords.begin() && std::prev(after)->end <= span.start && std::prev(after)->start >= here.start)
            previous = &*std::prev(after);
        if (namesSomethingElse(span, previous))
            return;
        // Capitals alone are a code only where words are not written so, and
        // only when they are no word.
        if (candidate.lettersOnly && (writtenInCapitals() || isCommonWord(candidate.text())))
            return;
        if (previous) {
            const int distance = span.start - previous->end;
            if (distance <= 24 && isFiller(m_s, {previous->end, span.start})
                && (!candidate.longDigits || isArabicScript(m_s[previous->start])))
                return m_tally.add(RightAfter, distance, candidate);
        }
        // Small letters are a code only right after a keyword, as are long digits.
        if (candidate.longDigits || candidate.lowerCase)
            return;
        if (const std::optional<int> distance = rightAfterWeak(span))
            return m_tally.add(RightAfter, *distance, candidate);
        // Letters alone are a code only right after a keyword.
        if (candidate.lettersOnly)
            return;
        if (next && next->start - span.end <= 48)
            return m_tally.add(Before, next->start - span.end, candidate);
        if (previous || next) {
            const int before = previous ? span.start - previous->end : INT_MAX;
            const int later = next ? next->start - span.end : INT_MAX;
            m_tally.add(SameSentence, std::min(before, later), candidate);
        }
    }

    const Tally &tally() const { return m_tally; }

private:
    bool writtenInCapitals()
    {
        if (!m_capitals)
            m_capitals = isWrittenInCapitals(m_s);
        return *m_capitals;
    }

    // A word of the other table just before the number, with no keyword
    // after it: a card tail, an order number. It names the first number
    // after it only. Candidates come in order, so the words passed stay passed.
    bool namesSomethingElse(Span span, const Span *previous)
    {
        const std::vector<Span> &others = m_words.others;
        while (m_otherIndex < others.size() && others[m_otherIndex].end <= span.start - 12)
            ++m_otherIndex;
        const auto digitBetween = [&](int from) {
            for (int i = from; i < span.start; ++i)
                if (isAsciiDigit(m_s[i]))
                    return true;
            return false;
        };
        for (size_t p = m_otherIndex; p < others.size() && others[p].end <= span.start; ++p)
            if ((!previous || previous->start < others[p].end) && !digitBetween(others[p].end))
                return true;
        return false;
    }

    // How far right after a word that names a code only there, if it is.
    std::optional<int> rightAfterWeak(Span span) const
    {
        const std::vector<Span> &weak = m_words.weak;
        const auto weakAfter
            = std::lower_bound(weak.begin(), weak.end(), span.start, [](const Span &k, int at) { return k.end <= at; });
        if (weakAfter == weak.begin())
            return std::nullopt;
        const Span &w = *std::prev(weakAfter);
        if (span.start - w.end <= 4 && isFiller(m_s, {w.end, span.start}))
            return span.start - w.end;
        return std::nullopt;
    }

    const QString &m_s;
    const Words &m_words;
    const std::vector<SenderBracket> m_senders;
    Sentences m_sentences;
    std::optional<bool> m_capitals; // read when first asked: capitals alone are rare
    size_t m_otherIndex = 0;
    Tally m_tally;
};

} // namespace

QString verificationCode(const QString &message)
{
    QString s = normalised(message);
    blankLinks(s);
    blankDatesAndAmounts(s);
    const Words words = wordsIn(s);
    if (words.keywords.empty() && words.weak.empty())
        return {};
    Ranker ranker(s, words);
    forEachCandidate(s, [&](const Candidate &candidate) { ranker.rank(candidate); });
    return ranker.tally().code();
}
