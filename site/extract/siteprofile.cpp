#include "siteprofile.h"

#include "profile_schema.h"
#include "shipped_profiles.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <valijson/adapters/qtjson_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

namespace {

const valijson::Schema &schema()
{
    static const std::unique_ptr<valijson::Schema> parsed = [] {
        auto out = std::make_unique<valijson::Schema>();
        const QJsonDocument doc = QJsonDocument::fromJson(siteProfileSchema());
        valijson::SchemaParser parser;
        parser.populateSchema(valijson::adapters::QtJsonAdapter(doc.object()), *out);
        return out;
    }();
    return *parsed;
}

QString escapedKey(QString key)
{
    return key.replace(QLatin1Char('~'), QLatin1String("~0")).replace(QLatin1Char('/'), QLatin1String("~1"));
}

// valijson's path ("<root>", "[listing]", "[0]") as a JSON pointer.
QString pointerOf(const std::vector<std::string> &context)
{
    QString out;
    for (const std::string &part : context) {
        if (part.size() >= 2 && part.front() == '[' && part.back() == ']')
            out += QLatin1Char('/') + escapedKey(QString::fromStdString(part.substr(1, part.size() - 2)));
    }
    return out;
}

QString quotedName(const std::string &description)
{
    const size_t end = description.rfind('\'');
    const size_t start = end == std::string::npos || end == 0 ? std::string::npos : description.rfind('\'', end - 1);
    if (start == std::string::npos)
        return {};
    return QString::fromStdString(description.substr(start + 1, end - start - 1));
}

// The deepest error says most: the parents only repeat that a child failed.
ProfileRefusal refusalOf(const valijson::ValidationResults &results)
{
    ProfileRefusal best{{}, QStringLiteral("不符合配置文件的格式")};
    int bestDepth = -1;
    for (const valijson::ValidationResults::Error &error : results) {
        QString pointer = pointerOf(error.context);
        QString reason = QString::fromStdString(error.description);
        int depth = int(error.context.size());
        if (error.description.rfind("Object contains a property", 0) == 0) {
            pointer += QLatin1Char('/') + escapedKey(quotedName(error.description));
            reason = QStringLiteral("没有这个键（拼错了？）");
            ++depth;
        } else if (error.description.rfind("Missing required property", 0) == 0) {
            pointer += QLatin1Char('/') + escapedKey(quotedName(error.description));
            reason = QStringLiteral("缺少这个键");
            ++depth;
        } else if (error.description.find("'type' constraint") != std::string::npos) {
            reason = QStringLiteral("类型不对");
        }
        if (depth > bestDepth) {
            best = {pointer, reason};
            bestDepth = depth;
        }
    }
    return best;
}

// Where an expression or a pattern is in the file, and what it says.
struct Check
{
    QString pointer;
    QString text;
};

void ignoreXmlError(void *, xmlError *) { }
void ignoreGenericError(void *, const char *, ...) { }

QString xpathProblem(const QString &expression)
{
    // libxml2 would print its complaint; the refusal says it instead.
    xmlSetStructuredErrorFunc(nullptr, ignoreXmlError);
    xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    const QByteArray utf8 = expression.toUtf8();
    xmlXPathCompExpr *compiled = xmlXPathCompile(reinterpret_cast<const xmlChar *>(utf8.constData()));
    if (!compiled) {
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        xmlSetGenericErrorFunc(nullptr, nullptr);
        return QStringLiteral("XPath 表达式无法编译");
    }
    // A function or variable libxml2 does not know compiles, and fails each
    // evaluation: tried once on an empty page, $card an empty node set.
    xmlDoc *doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNode *root = xmlNewNode(nullptr, BAD_CAST "html");
    xmlDocSetRootElement(doc, root);
    xmlXPathContext *context = xmlXPathNewContext(doc);
    xmlXPathRegisterVariable(context, BAD_CAST "card", xmlXPathNewNodeSet(nullptr));
    context->node = root;
    xmlXPathObject *result = xmlXPathCompiledEval(compiled, context);
    const bool evaluates = result != nullptr;
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    xmlXPathFreeCompExpr(compiled);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    if (!evaluates)
        return QStringLiteral("XPath 表达式无法求值：有 libxml2 不认识的函数或变量？");
    return {};
}

ProfileField fieldOf(const QJsonValue &value)
{
    ProfileField out;
    if (value.isString()) {
        out.path = value.toString();
        return out;
    }
    const QJsonObject object = value.toObject();
    out.written = true;
    out.path = object.value(QLatin1String("path")).toString();
    for (const QJsonValue &f : object.value(QLatin1String("filters")).toArray()) {
        const QJsonObject filter = f.toObject();
        ProfileFilter one;
        if (filter.contains(QLatin1String("match"))) {
            one.kind = ProfileFilter::Kind::Match;
            one.pattern = filter.value(QLatin1String("match")).toString();
            one.group = filter.value(QLatin1String("group")).toInt();
        } else if (filter.contains(QLatin1String("replace"))) {
            one.kind = ProfileFilter::Kind::Replace;
            one.pattern = filter.value(QLatin1String("replace")).toString();
            one.with = filter.value(QLatin1String("with")).toString();
        }
        out.filters << one;
    }
    return out;
}

// The expressions and patterns of a field, for the checks.
void checksOf(const ProfileField &field, const QString &pointer, QList<Check> &xpaths, QList<Check> &patterns)
{
    if (!field.isSet())
        return;
    xpaths << Check{field.written ? pointer + QStringLiteral("/path") : pointer, field.path};
    for (int i = 0; i < field.filters.size(); ++i) {
        const ProfileFilter &f = field.filters[i];
        if (f.kind == ProfileFilter::Kind::Match)
            patterns << Check{pointer + QStringLiteral("/filters/%1/match").arg(i), f.pattern};
        else if (f.kind == ProfileFilter::Kind::Replace)
            patterns << Check{pointer + QStringLiteral("/filters/%1/replace").arg(i), f.pattern};
    }
}

std::optional<int> zoneOf(const QString &text)
{
    static const QRegularExpression zone(QStringLiteral("^([+-])(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch m = zone.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int minutes = m.captured(2).toInt() * 60 + m.captured(3).toInt();
    return m.captured(1) == QLatin1String("-") ? -minutes : minutes;
}

} // namespace

bool linkStaysOnSite(const QByteArray &address, const QUrl &url)
{
    const QUrl base(QString::fromUtf8(address));
    return url.isValid() && url.scheme() == base.scheme() && url.host() == base.host() && url.port() == base.port()
        && url.userInfo().isEmpty();
}

bool onProfileHosts(const SiteProfile &profile, const QByteArray &baseUrl, const QUrl &url)
{
    if (linkStaysOnSite(baseUrl, url) || linkStaysOnSite(profile.address, url))
        return true;
    for (const QByteArray &mirror : profile.mirrors)
        if (linkStaysOnSite(mirror, url))
            return true;
    return false;
}

namespace {

// A path joined to the address must stay on it: same scheme, host and port.
bool staysOnSite(const QByteArray &address, const QString &path)
{
    return linkStaysOnSite(address, QUrl(QString::fromUtf8(address) + path));
}

} // namespace

QByteArray siteProfileSchema()
{
    return QByteArray(kProfileSchema, int(sizeof(kProfileSchema)) - 1);
}

const std::shared_ptr<const SiteProfile> &builtInProfile()
{
    static const std::shared_ptr<const SiteProfile> profile = [] {
        const LoadedProfile loaded = loadSiteProfile(QByteArray(kBuiltInProfile, int(sizeof(kBuiltInProfile)) - 1));
        if (!loaded.ok())
            qFatal("the built-in site profile is refused at %s: %s", qPrintable(loaded.refusal.pointer),
                   qPrintable(loaded.refusal.reason));
        return loaded.profile;
    }();
    return profile;
}

const QList<ShippedProfile> &shippedProfiles()
{
    static const QList<ShippedProfile> profiles = [] {
        QList<ShippedProfile> out;
        for (const ShippedProfileText *p = kShippedProfiles; p->fileName; ++p)
            out << ShippedProfile{QString::fromUtf8(p->fileName), QByteArray(p->json)};
        return out;
    }();
    return profiles;
}

LoadedProfile loadSiteProfile(const QByteArray &json)
{
    LoadedProfile out;
    const auto refuse = [&out](const QString &pointer, const QString &reason) {
        out.refusal = {pointer, reason};
        return out;
    };
    if (json.size() > kMaxProfileBytes)
        return refuse({}, QStringLiteral("文件超过 %1 KiB").arg(kMaxProfileBytes / 1024));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse({}, QStringLiteral("不是 JSON：%1（第 %2 字节）").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        return refuse({}, QStringLiteral("不是 JSON 对象"));

    valijson::Validator validator(valijson::Validator::kStrongTypes);
    valijson::ValidationResults results;
    if (!validator.validate(schema(), valijson::adapters::QtJsonAdapter(doc.object()), &results))
        return refuse(refusalOf(results).pointer, refusalOf(results).reason);

    const QJsonObject root = doc.object();
    const QJsonObject listing = root.value(QLatin1String("listing")).toObject();
    const QJsonObject messages = root.value(QLatin1String("messages")).toObject();
    const QJsonObject time = root.value(QLatin1String("time")).toObject();
    const QJsonObject politeness = root.value(QLatin1String("politeness")).toObject();
    const auto text = [](const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString(); };

    auto profile = std::make_shared<SiteProfile>();
    SiteProfile &p = *profile;
    p.name = text(root, "name");
    p.address = text(root, "address").toUtf8();
    p.caPem = text(root, "certificate").toUtf8();
    for (const QJsonValue &mirror : root.value(QLatin1String("mirrors")).toArray())
        if (mirror.toString().toUtf8() != p.address)
            p.mirrors << mirror.toString().toUtf8();
    p.pages = text(root, "pages") == QLatin1String("json") ? PageForm::Json : PageForm::Html;
    p.listing.url = text(listing, "url");
    p.listing.firstPage = listing.value(QLatin1String("firstPage")).toInt(0);
    p.listing.lastPage = listing.value(QLatin1String("lastPage")).toInt(-1);
    p.listing.emptyPageAfterLast = text(listing, "pastLast") == QLatin1String("emptyPage");
    p.listing.row = text(listing, "row");
    p.listing.skip = text(listing, "skip");
    p.listing.card = text(listing, "card");
    p.listing.number = fieldOf(listing.value(QLatin1String("number")));
    p.listing.link = fieldOf(listing.value(QLatin1String("link")));
    p.listing.status = fieldOf(listing.value(QLatin1String("status")));
    p.listing.country = fieldOf(listing.value(QLatin1String("country")));
    p.listing.frame = text(listing, "frame");
    p.listing.foreign = text(listing, "foreign");
    p.messages.url = text(messages, "url");
    p.messages.fromLink = messages.value(QLatin1String("fromLink")).toBool();
    p.messages.row = text(messages, "row");
    p.messages.skip = text(messages, "skip");
    p.messages.text = fieldOf(messages.value(QLatin1String("text")));
    p.messages.time = fieldOf(messages.value(QLatin1String("time")));
    p.messages.shownTime = fieldOf(messages.value(QLatin1String("shownTime")));
    p.messages.sender = fieldOf(messages.value(QLatin1String("sender")));
    p.messages.oldestFirst = text(messages, "order") == QLatin1String("oldestFirst");
    p.messages.frame = text(messages, "frame");
    const QString form = text(time, "form");
    p.time.form = form == QLatin1String("iso8601") ? TimeForm::Iso8601
        : form == QLatin1String("unixSeconds")     ? TimeForm::UnixSeconds
        : form == QLatin1String("relative")        ? TimeForm::Relative
                                                   : TimeForm::WallClock;
    p.time.format = text(time, "format");
    if (time.contains(QLatin1String("zone")))
        p.time.zoneMinutes = zoneOf(text(time, "zone"));
    p.maxInFlight = politeness.value(QLatin1String("inFlight")).toInt(4);
    p.maxPerSecond = politeness.value(QLatin1String("readsPerSecond")).toInt(6);
    p.seen = text(root, "seen");
    p.json = json;

    // What the schema cannot say.
    if (!p.listing.url.contains(QLatin1String("{page}")))
        return refuse(QStringLiteral("/listing/url"), QStringLiteral("地址里没有 {page}"));
    if (!p.messages.fromLink && !p.messages.url.contains(QLatin1String("{number}"))
        && !p.messages.url.contains(QLatin1String("{digits}")))
        return refuse(QStringLiteral("/messages/url"), QStringLiteral("地址里没有 {number} 或 {digits}"));
    if (!p.seen.isEmpty() && !QDate::fromString(p.seen, Qt::ISODate).isValid())
        return refuse(QStringLiteral("/seen"), QStringLiteral("不是日期：%1").arg(p.seen));
    if (!staysOnSite(p.address, QString(p.listing.url).replace(QLatin1String("{page}"), QLatin1String("0"))))
        return refuse(QStringLiteral("/listing/url"),
                      QStringLiteral("地址离开了网站 %1").arg(QString::fromUtf8(p.address)));
    if (!p.messages.fromLink
        && !staysOnSite(p.address,
                        QString(p.messages.url)
                            .replace(QLatin1String("{number}"), QLatin1String("0"))
                            .replace(QLatin1String("{digits}"), QLatin1String("0"))))
        return refuse(QStringLiteral("/messages/url"),
                      QStringLiteral("地址离开了网站 %1").arg(QString::fromUtf8(p.address)));
    if (p.listing.lastPage >= 0 && p.listing.lastPage < p.listing.firstPage)
        return refuse(QStringLiteral("/listing/lastPage"), QStringLiteral("最后一页在第一页之前"));
    if (!p.time.format.isEmpty() && p.time.form != TimeForm::WallClock)
        return refuse(QStringLiteral("/time/format"), QStringLiteral("只有 wallClock 时间用格式"));

    QList<Check> xpaths{
        {QStringLiteral("/listing/row"), p.listing.row},         {QStringLiteral("/listing/skip"), p.listing.skip},
        {QStringLiteral("/listing/card"), p.listing.card},       {QStringLiteral("/listing/frame"), p.listing.frame},
        {QStringLiteral("/listing/foreign"), p.listing.foreign}, {QStringLiteral("/messages/row"), p.messages.row},
        {QStringLiteral("/messages/skip"), p.messages.skip},     {QStringLiteral("/messages/frame"), p.messages.frame}};
    QList<Check> patterns;
    const std::pair<const ProfileField &, QString> fields[]
        = {{p.listing.number, QStringLiteral("/listing/number")},
           {p.listing.link, QStringLiteral("/listing/link")},
           {p.listing.status, QStringLiteral("/listing/status")},
           {p.listing.country, QStringLiteral("/listing/country")},
           {p.messages.text, QStringLiteral("/messages/text")},
           {p.messages.time, QStringLiteral("/messages/time")},
           {p.messages.shownTime, QStringLiteral("/messages/shownTime")},
           {p.messages.sender, QStringLiteral("/messages/sender")}};
    for (const auto &[field, pointer] : fields)
        checksOf(field, pointer, xpaths, patterns);
    // A variable libxml2 does not know fails every evaluation: only the
    // listing's fields may name one, $card, and only with a card.
    static const QRegularExpression variable(QStringLiteral("\\$([A-Za-z_][A-Za-z0-9_.-]*)"));
    for (const Check &check : xpaths) {
        QRegularExpressionMatchIterator found = variable.globalMatch(check.text);
        while (found.hasNext()) {
            const QString name = found.next().captured(1);
            const bool listingField = check.pointer.startsWith(QLatin1String("/listing/"))
                && !check.pointer.startsWith(QLatin1String("/listing/row"))
                && !check.pointer.startsWith(QLatin1String("/listing/skip"))
                && !check.pointer.startsWith(QLatin1String("/listing/card"))
                && !check.pointer.startsWith(QLatin1String("/listing/frame"))
                && !check.pointer.startsWith(QLatin1String("/listing/foreign"));
            if (name != QLatin1String("card") || !listingField)
                return refuse(check.pointer, QStringLiteral("不认识变量 $%1：只有号码的字段可用 $card").arg(name));
            if (p.listing.card.isEmpty())
                return refuse(check.pointer, QStringLiteral("用了 $card，却没有 /listing/card"));
        }
    }
    for (const Check &check : xpaths) {
        if (check.text.isEmpty())
            continue;
        const QString problem = xpathProblem(check.text);
        if (!problem.isEmpty())
            return refuse(check.pointer, problem);
    }
    for (const Check &check : patterns) {
        const QRegularExpression re(check.text);
        if (!re.isValid())
            return refuse(check.pointer,
                          QStringLiteral("正则表达式无法编译：%1（第 %2 个字符）")
                              .arg(re.errorString())
                              .arg(re.patternErrorOffset()));
    }
    const auto groupsOk = [&](const ProfileField &field, const QString &pointer) -> std::optional<ProfileRefusal> {
        for (int i = 0; i < field.filters.size(); ++i) {
            const ProfileFilter &f = field.filters[i];
            if (f.kind == ProfileFilter::Kind::Match && f.group > QRegularExpression(f.pattern).captureCount())
                return ProfileRefusal{pointer + QStringLiteral("/filters/%1/group").arg(i),
                                      QStringLiteral("正则表达式没有第 %1 组").arg(f.group)};
        }
        return std::nullopt;
    };
    for (const auto &[field, pointer] : fields) {
        if (const std::optional<ProfileRefusal> bad = groupsOk(field, pointer))
            return refuse(bad->pointer, bad->reason);
    }
    out.profile = std::move(profile);
    return out;
}
