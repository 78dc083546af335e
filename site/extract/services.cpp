#include "services.h"

#include "senders.h"
#include "smscode.h"

#include <QStringList>
#include <QVector>

namespace {

// Well-known services, one row each: the name shown, then what messages call
// it. Latin names match as whole words in any case, Chinese ones anywhere.
struct Service
{
    QString name;
    QStringList aliases;
};

const QVector<Service> &serviceTable()
{
    // Aliases are compared with lower-cased text, and in canonical() with squeezed text, so each
    // must be lower case without spaces or dashes. The dot in "jd.com" survives both.
    static const QVector<Service> table{
        {"Google", {"google", "gmail", "youtube"}},
        {"Apple", {"apple", "icloud"}},
        {"Microsoft", {"microsoft", "outlook", "hotmail", "skype"}},
        {"Telegram", {"telegram"}},
        {"WhatsApp", {"whatsapp"}},
        {"Signal", {"signal"}},
        {"Facebook", {"facebook"}},
        {"Instagram", {"instagram"}},
        {"TikTok", {"tiktok"}},
        {"Discord", {"discord"}},
        {"Amazon", {"amazon"}},
        {"PayPal", {"paypal"}},
        {"Twitter", {"twitter"}},
        {"Viber", {"viber"}},
        {"Uber", {"uber"}},
        {"Netflix", {"netflix"}},
        {"Steam", {"steam"}},
        {"Yahoo", {"yahoo"}},
        {"微信", {"微信", "wechat", "weixin"}},
        {"QQ", {"qq"}},
        {"支付宝", {"支付宝", "支付寶", "alipay"}},
        {"淘宝", {"淘宝", "淘寶", "taobao"}},
        {"抖音", {"抖音", "douyin"}},
        {"京东", {"京东", "京東", "jd.com"}},
        {"美团", {"美团", "美團", "meituan"}},
        {"拼多多", {"拼多多", "pinduoduo"}},
        {"小红书", {"小红书", "小紅書", "xiaohongshu"}},
        {"哔哩哔哩", {"哔哩哔哩", "bilibili"}},
        {"微博", {"微博", "weibo"}},
        {"滴滴", {"滴滴", "didi"}},
        {"快手", {"快手", "kuaishou"}},
        {"饿了么", {"饿了么", "餓了麼", "ele.me"}},
        {"闲鱼", {"闲鱼", "閒魚", "xianyu"}},
        {"百度", {"百度", "baidu"}},
        {"网易", {"网易", "網易", "netease"}},
    };
    return table;
}

bool isLatinWordChar(QChar c)
{
    // Digits count as word characters and Chinese ones do not, so "qq" is found in "QQ群" but not
    // in "qq123".
    return c.isLetterOrNumber() && c.unicode() < 0x3000;
}

// Where alias first stands in lower as a name, or -1.
int findName(const QString &lower, const QString &alias)
{
    // The alias's first character decides for the whole alias, which must not be empty.
    const bool whole = alias.at(0).unicode() < 0x3000;
    for (int from = 0;;) {
        const int at = lower.indexOf(alias, from);
        if (at < 0)
            return -1;
        const int end = at + alias.size();
        if (!whole
            || ((at == 0 || !isLatinWordChar(lower.at(at - 1)))
                && (end == lower.size() || !isLatinWordChar(lower.at(end)))))
            return at;
        // A hit inside a longer word does not end the search: in "exuberant uber" the one at 2 is
        // rejected and the one at 10 returned.
        from = at + 1;
    }
}

// A name lower-cased, with its spaces and dashes taken out.
QString squeezed(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        if (!c.isSpace() && c != QLatin1Char('-'))
            out += c.toLower();
    return out;
}

// The table's name for a sender written in brackets, or the sender as written.
QString canonical(const QString &sender)
{
    // Only the whole name matches here, not a part of it: "Whats-App" becomes "whatsapp" and gives
    // "WhatsApp", while "Google Play" stays as written.
    const QString lower = squeezed(sender);
    for (const Service &service : serviceTable())
        for (const QString &alias : service.aliases)
            if (lower == alias)
                return service.name;
    return sender;
}

} // namespace

namespace {

// A sender the page names apart from the text, as a service: a name, not a
// phone number or a short code.
QString senderService(const QString &sender)
{
    const QString name = sender.trimmed();
    for (const QChar c : name)
        if (c.isLetter())
            return canonical(name);
    return {};
}

} // namespace

QString messageService(const QString &text, const QString &sender)
{
    for (const SenderBracket &bracket : senderBrackets(text)) {
        const QString sender = text.mid(bracket.nameStart, bracket.nameEnd - bracket.nameStart).trimmed();
        if (!sender.isEmpty())
            return canonical(sender);
    }
    const QString from = senderService(sender);
    if (!from.isEmpty())
        return from;
    const QString lower = text.toLower();
    int first = -1;
    QString name;
    for (const Service &service : serviceTable()) {
        for (const QString &alias : service.aliases) {
            const int at = findName(lower, alias);
            if (at >= 0 && (first < 0 || at < first)) {
                first = at;
                name = service.name;
            }
        }
    }
    return name;
}

QString serviceName(const QString &typed)
{
    return canonical(typed.trimmed());
}

QString serviceKey(const QString &typed)
{
    // The table lookup comes first, so "WeChat" and "微信" share the key "微信"; an unknown "My Shop"
    // gives "myshop".
    return squeezed(serviceName(typed));
}

QString awaitedCode(const QString &text, const QString &service, const QString &sender)
{
    const QString code = verificationCode(text);
    const QString wanted = service.trimmed();
    if (code.isEmpty() || wanted.isEmpty())
        return {};
    if (text.contains(wanted, Qt::CaseInsensitive) || sender.contains(wanted, Qt::CaseInsensitive))
        return code;
    const QString from = senderService(sender);
    if (!from.isEmpty() && serviceKey(from) == serviceKey(wanted))
        return code;
    // Named another way: "微信" waits for "【WeChat】…" too.
    const QString named = messageService(text, sender);
    return named.isEmpty() || named == serviceName(wanted) ? code : QString();
}
