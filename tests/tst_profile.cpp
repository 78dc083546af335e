// Site profiles on their own: checked against the schema, refused with the
// key that is wrong, and read into entries and times. No site.
#include "countries.h"
#include "extract.h"
#include "siteprofile.h"
#include "siterequests.h"
#include "sitetest.h"
#include "sitetime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Parses the built-in profile anew on each call, so a test can change its copy without touching
// another's. Bytes that are no JSON object would give an empty object here, and the tests would
// then fail on missing keys.
QJsonObject builtInObject()
{
    return QJsonDocument::fromJson(builtInProfile()->json).object();
}

// value put at pointer (a JSON pointer of objects only); undefined removes it.
QJsonObject withValue(QJsonObject root, const QString &pointer, const QJsonValue &value)
{
    // Skipping empty parts drops the one before the leading slash: "/listing/row" becomes listing,
    // row. The pointer must name at least one key, and a key holding a slash cannot be reached, as
    // the ~ escapes of JSON pointers are not read.
    const QStringList keys = pointer.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A std::function because the lambda calls itself, which an auto variable could not do in its
    // own initialiser. Capturing by reference holds since put runs only inside this call. The
    // object comes by value, so the caller's profile stays as it was.
    std::function<QJsonObject(QJsonObject, int)> put = [&](QJsonObject object, int at) {
        if (at == keys.size() - 1) {
            if (value.isUndefined())
                object.remove(keys[at]);
            else
                object.insert(keys[at], value);
            return object;
        }
        // The child is changed as a copy and has to be put back, or the change would be lost. For
        // "/listing/row" the listing is taken out of the root, its row set, and the listing
        // inserted again. A key missing on the way reads as an empty object and is thereby
        // created.
        object.insert(keys[at], put(object.value(keys[at]).toObject(), at + 1));
        return object;
    };
    return put(root, 0);
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

// Ends the whole run when the file cannot be read. QVERIFY is no choice here: it leaves by a bare
// return, which a function with a result cannot have.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

} // namespace

class ProfileTest : public QObject
{
    Q_OBJECT
private slots:
    void shippedProfilesAreAccepted_data();
    void shippedProfilesAreAccepted();
    void faultyProfilesAreRefused_data();
    void faultyProfilesAreRefused();
    void timeForms_data();
    void timeForms();
    void fieldsFiltersAndSkips();
    void oldestFirstPagesComeNewestFirst();
    void messagePagesFromLinks_data();
    void messagePagesFromLinks();
    void jsonPages_data();
    void jsonPages();
    void savedPagesOfARealSite_data();
    void savedPagesOfARealSite();
};

void ProfileTest::shippedProfilesAreAccepted_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("built-in") << builtInProfile()->json;
    // The tree's file is the built-in one, its address left to the build.
    QByteArray inTree = readFile(QStringLiteral(SOURCE_DIR "/site/profiles/builtin.json"));
    // The loader wants a plain https address, so the build's marker is swapped for one before the
    // check. The spelling must match the tree's file: replace() changes nothing when it finds no
    // match, and the marker itself would go to the loader.
    inTree.replace("@SITE_BASE_URL_CLEAN@", "https://numbers.example.org");
    QTest::newRow("built-in, as in the tree") << inTree;
    QTest::newRow("the redesign example") << readFixture(QStringLiteral("profile-redesign.json"));
    QTest::newRow("the table site's example") << readProfileExample(QStringLiteral("table-site.json"));
    QTest::newRow("the JSON site's example") << readProfileExample(QStringLiteral("api-site.json"));
    // One row for each profile the program carries, so a newly carried one is checked without a
    // change here.
    for (const ShippedProfile &shipped : shippedProfiles())
        QTest::newRow(qPrintable(QStringLiteral("carried: ") + shipped.fileName)) << shipped.json;
}

void ProfileTest::shippedProfilesAreAccepted()
{
    // This local hides the helper json() for the rest of the function. QFETCH needs the variable
    // to have the column's name, so a test that calls the helper must name its column otherwise,
    // as timeForms() does.
    QFETCH(QByteArray, json);
    const LoadedProfile loaded = loadSiteProfile(json);
    QVERIFY2(loaded.ok(), qPrintable(loaded.refusal.pointer + QStringLiteral(": ") + loaded.refusal.reason));
}

// The rows start from the valid built-in profile and break it just far enough for one refusal, so
// that the pointer and reason can have no other cause. An empty reason means that the wording is
// left open, not that none is given.
void ProfileTest::faultyProfilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("reason"); // a part of it

    // Shared by the rows below; withValue() works on a copy, so no row sees the fault of another.
    const QJsonObject base = builtInObject();
    QTest::newRow("not JSON") << QByteArray("{\"format\": 1,") << QString() << QStringLiteral("不是 JSON");
    QTest::newRow("an array") << QByteArray("[1, 2]") << QString() << QStringLiteral("不是 JSON 对象");
    QTest::newRow("unknown key at the top") << json(withValue(base, QStringLiteral("/nmae"), QStringLiteral("x")))
                                            << QStringLiteral("/nmae") << QStringLiteral("没有这个键");
    QTest::newRow("misspelt key inside") << json(
        withValue(base, QStringLiteral("/listing/nubmer"), QStringLiteral("@id")))
                                         << QStringLiteral("/listing/nubmer") << QStringLiteral("没有这个键");
    // The filter also has a valid trim, so the unknown x beside it is its only fault. The pointer
    // counts array elements from 0, hence filters/0/x.
    QJsonObject field
        = withValue(base, QStringLiteral("/listing/number"),
                    QJsonObject{{"path", "@id"}, {"filters", QJsonArray{QJsonObject{{"trim", true}, {"x", 1}}}}});
    QTest::newRow("unknown key in a filter")
        << json(field) << QStringLiteral("/listing/number/filters/0/x") << QStringLiteral("没有这个键");
    QTest::newRow("missing key") << json(withValue(base, QStringLiteral("/listing/row"), QJsonValue::Undefined))
                                 << QStringLiteral("/listing/row") << QStringLiteral("缺少这个键");
    // The text "0" is not converted to the number 0: a value of the wrong JSON type is refused
    // even when it could be read as the right one.
    QTest::newRow("mistyped key") << json(withValue(base, QStringLiteral("/listing/firstPage"), QStringLiteral("0")))
                                  << QStringLiteral("/listing/firstPage") << QStringLiteral("类型不对");
    QTest::newRow("an expression libxml2 cannot compile")
        << json(withValue(base, QStringLiteral("/messages/row"), QStringLiteral("//table[@class='x'")))
        << QStringLiteral("/messages/row") << QStringLiteral("XPath");
    // libxml2 knows XPath 1.0, and upper-case() came with 2.0. The syntax is right, so compiling
    // alone would not show the fault; the function's name has to be looked up when the profile is
    // loaded, and the reason differs from that for a syntax error.
    QTest::newRow("a function libxml2 does not know")
        << json(withValue(base, QStringLiteral("/messages/text"), QStringLiteral("upper-case(td[2])")))
        << QStringLiteral("/messages/text") << QStringLiteral("函数");
    // A field is either a bare expression or an object with a path and filters. For the object the
    // refusal points one level deeper, at the path.
    QTest::newRow("an expression in a field")
        << json(withValue(base, QStringLiteral("/listing/country"), QJsonObject{{"path", "img/@@title"}}))
        << QStringLiteral("/listing/country/path") << QStringLiteral("XPath");
    QTest::newRow("an address that is not https")
        << json(withValue(base, QStringLiteral("/address"), QStringLiteral("http://numbers.example.org")))
        << QStringLiteral("/address") << QString();
    QTest::newRow("an address with a path")
        << json(withValue(base, QStringLiteral("/address"), QStringLiteral("https://numbers.example.org/x")))
        << QStringLiteral("/address") << QString();
    // Without {page} the pattern would give the same address for every page number.
    QTest::newRow("a page pattern without the page")
        << json(withValue(base, QStringLiteral("/listing/url"), QStringLiteral("/dl/all.html")))
        << QStringLiteral("/listing/url") << QStringLiteral("{page}");
    QTest::newRow("a message pattern without the number")
        << json(withValue(base, QStringLiteral("/messages/url"), QStringLiteral("/message/x.html")))
        << QStringLiteral("/messages/url") << QStringLiteral("{number}");
    // It begins with a slash as a path does, but two slashes start a host name: resolved against
    // the site's address, this would lead to another host.
    QTest::newRow("a page pattern to another host")
        << json(withValue(base, QStringLiteral("/listing/url"), QStringLiteral("//evil.example/{page}")))
        << QStringLiteral("/listing/url") << QString();
    QTest::newRow("a page pattern with a full address")
        << json(withValue(base, QStringLiteral("/listing/url"), QStringLiteral("https://evil.example/{page}")))
        << QStringLiteral("/listing/url") << QString();
    QTest::newRow("a regular expression that does not compile")
        << json(withValue(base, QStringLiteral("/listing/number"),
                          QJsonObject{{"path", "@id"}, {"filters", QJsonArray{QJsonObject{{"match", "(\\d+"}}}}}))
        << QStringLiteral("/listing/number/filters/0/match") << QStringLiteral("正则表达式无法编译");
    // The expression compiles but has no parentheses, so it has only group 0, the whole match.
    // Group 1 is refused at loading and not first when a page is read.
    QTest::newRow("a group the expression lacks") << json(
        withValue(base, QStringLiteral("/listing/number"),
                  QJsonObject{{"path", "@id"}, {"filters", QJsonArray{QJsonObject{{"match", "\\d+"}, {"group", 1}}}}}))
                                                  << QStringLiteral("/listing/number/filters/0/group")
                                                  << QStringLiteral("第 1 组");
    // Both numbers are valid alone and only their order is wrong. The refusal names the last page,
    // not the first.
    QTest::newRow("a last page before the first") << json(
        withValue(withValue(base, QStringLiteral("/listing/firstPage"), 3), QStringLiteral("/listing/lastPage"), 2))
                                                  << QStringLiteral("/listing/lastPage") << QString();
    QTest::newRow("a format for a form without one")
        << json(withValue(base, QStringLiteral("/time"), QJsonObject{{"form", "unixSeconds"}, {"format", "yyyy"}}))
        << QStringLiteral("/time/format") << QString();
    // Well formed as an offset, yet 25 hours is beyond what a zone can be, so checking the shape
    // of the text is not enough.
    QTest::newRow("a zone that is none") << json(
        withValue(base, QStringLiteral("/time"), QJsonObject{{"form", "wallClock"}, {"zone", "+25:00"}}))
                                         << QStringLiteral("/time/zone") << QString();
    QTest::newRow("stricter politeness than allowed the other way")
        << json(withValue(base, QStringLiteral("/politeness"), QJsonObject{{"inFlight", 10}}))
        << QStringLiteral("/politeness/inFlight") << QString();
    // Status is blamed because its expression uses $card, and the reason names the key that would
    // have defined it. Taking the card out therefore means changing the expressions that lean on
    // it too.
    QTest::newRow("$card without a card")
        << json(withValue(base, QStringLiteral("/listing/card"), QJsonValue::Undefined))
        << QStringLiteral("/listing/status") << QStringLiteral("/listing/card");
    QTest::newRow("a variable of no one's")
        << json(withValue(base, QStringLiteral("/messages/text"), QStringLiteral("$row/td[2]")))
        << QStringLiteral("/messages/text") << QStringLiteral("$row");
    // The built-in profile already has an address pattern for messages, and fromLink is added to
    // it. Neither key is wrong by itself, so the refusal points at the object that holds both.
    QJsonObject both = base;
    both.insert(QStringLiteral("messages"),
                withValue(base, QStringLiteral("/messages/fromLink"), true).value(QStringLiteral("messages")));
    QTest::newRow("a message address and the link both") << json(both) << QStringLiteral("/messages") << QString();
    // With the pattern gone and no fromLink in its place, the refusal is that of a missing key.
    // Compare the row above: exactly one of the two has to be there.
    QTest::newRow("neither a message address nor the link")
        << json(withValue(base, QStringLiteral("/messages/url"), QJsonValue::Undefined))
        << QStringLiteral("/messages/url") << QStringLiteral("缺少这个键");
    // The name alone has 70 * 1024 = 71680 characters, over the limit of 65536 bytes. The rest of
    // the profile is valid, so size is the only reason to refuse it.
    QJsonObject big = base;
    big.insert(QStringLiteral("name"), QString(70 * 1024, QLatin1Char('x')));
    QTest::newRow("a file over 64 KiB") << json(big) << QString() << QStringLiteral("64 KiB");
}

void ProfileTest::faultyProfilesAreRefused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, pointer);
    QFETCH(QString, reason);
    const LoadedProfile loaded = loadSiteProfile(json);
    QVERIFY(!loaded.ok());
    // An empty pointer in a row means that it is not compared, except for the row "not JSON",
    // where the refusal must really name no key. The array and the oversized file are thus checked
    // by their reason alone. Renaming the "not JSON" row would drop its comparison.
    if (!pointer.isEmpty() || QByteArray(QTest::currentDataTag()).startsWith("not JSON"))
        QCOMPARE(loaded.refusal.pointer, pointer);
    QVERIFY2(loaded.refusal.reason.contains(reason), qPrintable(loaded.refusal.reason));
    // Needed beside the check above, since each string contains the empty one: a row with an open
    // reason would otherwise accept a refusal that says nothing.
    QVERIFY(!loaded.refusal.reason.isEmpty());
}

void ProfileTest::timeForms_data()
{
    QTest::addColumn<QJsonObject>("form");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wallClock"); // the site's, "yyyy-MM-dd HH:mm:ss"; empty: unreadable
    // Minutes east of UTC, so +03:00 is 180 and +08:00 is 480. No real zone lies at -1000, which
    // leaves it free to mean that the profile fixes none; 0 would not do, as it is UTC.
    QTest::addColumn<int>("zone");          // the offset the profile fixes; -1000: none, inferred

    const QJsonObject wall{{"form", "wallClock"}};
    QTest::newRow("the site's own form") << wall << "2026-12-15 10:01:00"
                                         << "2026-12-15 10:01:00" << -1000;
    QTest::newRow("without seconds, with slashes") << wall << "2026/12/15 10:01"
                                                   << "2026-12-15 10:01:00" << -1000;
    QTest::newRow("not a time") << wall << "昨天"
                                << "" << -1000;
    // The spaces around the text belong to the case: they have to be ignored, though the format
    // has none.
    const QJsonObject dotted{{"form", "wallClock"}, {"format", "dd.MM.yyyy HH:mm"}, {"zone", "+03:00"}};
    QTest::newRow("a format of the profile's") << dotted << " 15.12.2026 10:01 "
                                               << "2026-12-15 10:01:00" << 180;
    // The text is one that the wall clock form reads when no format is given. A profile's format
    // replaces those forms and does not add to them.
    QTest::newRow("not that format") << dotted << "2026-12-15 10:01"
                                     << "" << 180;
    // 02:01 UTC is 10:01 at +08:00, so the time is converted to the site's zone and not merely
    // relabelled. The two rows below reach the same clock time, one with its own offset and one
    // taking the profile's.
    const QJsonObject iso{{"form", "iso8601"}, {"zone", "+08:00"}};
    QTest::newRow("ISO with another offset, on the site's zone") << iso << "2026-12-15T02:01:00Z"
                                                                 << "2026-12-15 10:01:00" << 480;
    QTest::newRow("ISO with the site's offset") << iso << "2026-12-15T10:01:00+08:00"
                                                << "2026-12-15 10:01:00" << 480;
    QTest::newRow("ISO without offset") << iso << "2026-12-15T10:01:00"
                                        << "2026-12-15 10:01:00" << 480;
    // The offset in the text gives the moment, 10:01 + 5 hours = 15:01 UTC. The zone is then a
    // fixed 0 and not "none", unlike a wall clock without one.
    QTest::newRow("ISO, no zone: UTC") << QJsonObject{{"form", "iso8601"}} << "2026-12-15T10:01:00-05:00"
                                       << "2026-12-15 15:01:00" << 0;
    const QJsonObject unix{{"form", "unixSeconds"}};
    QTest::newRow("Unix seconds") << unix << "1797328860"
                                  << "2026-12-15 10:01:00" << 0;
    // The digits at the start must not be taken for the number: text that is not wholly numeric
    // gives no time at all.
    QTest::newRow("Unix seconds, not a number") << unix << "17973x"
                                                << "" << 0;
    // Against the answer's Date, 2026-12-15 10:00:00 UTC.
    const QJsonObject relative{{"form", "relative"}, {"zone", "+08:00"}};
    // The answer came at 10:00 UTC, which is 18:00 at +08:00; five minutes earlier is 17:55. The
    // rows below count back from the same 18:00, with or without a space before the unit.
    QTest::newRow("分钟前") << relative << "5 分钟前"
                            << "2026-12-15 17:55:00" << 480;
    QTest::newRow("刚刚") << relative << "刚刚"
                          << "2026-12-15 18:00:00" << 480;
    QTest::newRow("小时前") << relative << "2小时前"
                            << "2026-12-15 16:00:00" << 480;
    QTest::newRow("minutes ago") << relative << "3 minutes ago"
                                 << "2026-12-15 17:57:00" << 480;
    // The article counts as one, and the capital letter does not matter: 18:00 less one hour is
    // 17:00.
    QTest::newRow("an hour ago") << relative << "An hour ago"
                                 << "2026-12-15 17:00:00" << 480;
    QTest::newRow("seconds ago") << relative << "40 seconds ago"
                                 << "2026-12-15 17:59:20" << 480;
    // Taken as exactly 24 hours back, so the time of day stays 18:00 and is not set to midnight.
    QTest::newRow("yesterday") << relative << "yesterday"
                               << "2026-12-14 18:00:00" << 480;
    QTest::newRow("just now") << relative << "just now"
                              << "2026-12-15 18:00:00" << 480;
    QTest::newRow("days ago") << relative << "2 days ago"
                              << "2026-12-13 18:00:00" << 480;
    // Number and unit are fine but the direction is not. Reading only the first two words would
    // turn a later time into an earlier one.
    QTest::newRow("relative, not one") << relative << "5 minutes later"
                                       << "" << 480;
}

void ProfileTest::timeForms()
{
    QFETCH(QJsonObject, form);
    QFETCH(QString, text);
    QFETCH(QString, wallClock);
    QFETCH(int, zone);
    // Replaces the whole time object, so nothing of the built-in's form, format or zone is left to
    // mix with the row's.
    const LoadedProfile loaded = loadSiteProfile(json(withValue(builtInObject(), QStringLiteral("/time"), form)));
    QVERIFY2(loaded.ok(), qPrintable(loaded.refusal.pointer + QStringLiteral(": ") + loaded.refusal.reason));
    // A fixed moment in place of the clock, so the relative rows give the same result whenever the
    // test runs.
    const QDateTime answered(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
    const QDateTime at = readSiteTime(loaded.profile->time, text, answered);
    // toString() prints the time in the zone the value itself carries, so this checks the zone
    // conversion as well as the moment. A time that could not be read becomes the empty text the
    // rows use for it.
    QCOMPARE(at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(), wallClock);
    const std::optional<int> fixed = profileZone(loaded.profile->time);
    QCOMPARE(fixed ? *fixed : -1000, zone);
}

// A number only in a link, a country to trim, a status replaced, an
// advertisement row skipped by the profile's own condition, a field that is
// an XPath string rather than a node.
void ProfileTest::fieldsFiltersAndSkips()
{
    QJsonObject object = builtInObject();
    // The whole listing is replaced, not merged, so the paths here start from the row itself.
    // Filters run in order: "/numbers/8613800000001" is first cut to its digits by group 1, then
    // "^" matches the empty place at the start and puts the plus there. The other order would
    // leave the match to remove the plus again.
    object.insert(
        QStringLiteral("listing"),
        QJsonObject{{"url", "/numbers/{page}"},
                    {"row", "//ul/li"},
                    {"skip", "contains(@class, 'ad')"},
                    {"number",
                     QJsonObject{{"path", "a/@href"},
                                 {"filters",
                                  QJsonArray{QJsonObject{{"match", "/numbers/(\\d+)$"}, {"group", 1}},
                                             QJsonObject{{"replace", "^"}, {"with", "+"}}}}}},
                    {"link", "a/@href"},
                    {"status",
                     QJsonObject{{"path", "span[@class='state']"},
                                 {"filters", QJsonArray{QJsonObject{{"replace", "^on$"}, {"with", "在线"}}}}}},
                    {"country",
                     QJsonObject{{"path", "substring-after(@data-where, ':')"},
                                 {"filters", QJsonArray{QJsonObject{{"trim", true}}}}}}});
    const LoadedProfile loaded = loadSiteProfile(json(object));
    QVERIFY2(loaded.ok(), qPrintable(loaded.refusal.pointer + QStringLiteral(": ") + loaded.refusal.reason));
    // The middle item has a link that the number's filter accepts, so only the skip condition
    // keeps it out. The first item's country has a space on either side for trim to remove, and
    // "busy" does not match ^on$, so it must come through unchanged.
    const QByteArray page
        = "<html><body><ul>"
          "<li data-where='cc: 中国 '><a href='/numbers/8613800000001'>+86 138 0000 0001</a>"
          "<span class='state'>on</span></li>"
          "<li class='row ad'><a href='/numbers/1'>Buy</a></li>"
          "<li data-where='cc:英国'><a href='/numbers/447700900123'>x</a><span class='state'>busy</span></li>"
          "</ul></body></html>";
    const Extracted<NumberEntry> read = parseListing(page, {}, *loaded.profile);
    QVERIFY2(read.ok(), qPrintable(read.outcome.reason));
    QCOMPARE(read.entries.size(), 2);
    QCOMPARE(read.entries[0].手机号, QStringLiteral("+8613800000001"));
    // Number and link are read from the same attribute, but the filters belong to the number
    // alone: the link keeps the text of the page.
    QCOMPARE(read.entries[0].链接, QStringLiteral("/numbers/8613800000001"));
    QCOMPARE(read.entries[0].状态, QStringLiteral("在线"));
    QCOMPARE(read.entries[0].国家, QStringLiteral("中国"));
    QCOMPARE(read.entries[1].手机号, QStringLiteral("+447700900123"));
    QCOMPARE(read.entries[1].状态, QStringLiteral("busy"));
    QCOMPARE(read.entries[1].国家, QStringLiteral("英国"));
    SiteConfig config;
    config.baseUrl = "https://a.example";
    config.profile = loaded.profile;
    QCOMPARE(listingPageUrl(config, 2), QByteArray("https://a.example/numbers/2"));
}

void ProfileTest::oldestFirstPagesComeNewestFirst()
{
    // Only the order differs from the built-in profile, so the page below has to be laid out as
    // that one expects, with the table's class and the text and time in the second and third
    // cells.
    QJsonObject object = withValue(builtInObject(), QStringLiteral("/messages/order"), QStringLiteral("oldestFirst"));
    const LoadedProfile loaded = loadSiteProfile(json(object));
    QVERIFY(loaded.ok());
    const QByteArray page = "<table class='layui-table'><tr><td>n</td><td>first</td><td>2026-12-15 10:00:00</td></tr>"
                            "<tr><td>n</td><td>second</td><td>2026-12-15 10:05:00</td></tr></table>";
    const Extracted<MessageEntry> read = parseMessages(page, {}, *loaded.profile);
    QCOMPARE(read.entries.size(), 2);
    QCOMPARE(read.entries[0].内容, QStringLiteral("second"));
    // The later message has to come first. QDateTime compares moments, so this also holds the
    // page's 10:05 to be 10:05 UTC here.
    QCOMPARE(read.entries[0].时刻, QDateTime(QDate(2026, 12, 15), QTime(10, 5), Qt::UTC));
    QCOMPARE(read.entries[1].时间, QStringLiteral("2026-12-15 10:00:00"));
}

void ProfileTest::jsonPages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("read"); // number and country of each row, or the failure's reason
    // 3000 brackets, properly closed, are valid JSON well past the limit of 512 levels, so depth
    // is the only thing to refuse.
    const QByteArray deep = QByteArray(3000, '[') + QByteArray(3000, ']');
    // The third item has no phone and still makes a row, with an empty number. The last phone must
    // stay 1.50e3: passing it through a double would give 1500, and a long number could change its
    // form in the same way.
    QTest::newRow("numbers") << QByteArray(
        R"({"page": 1, "numbers": [{"phone": "+447700900123", "country": "GB"},)"
        R"( {"phone": 8613800000000, "country": "CN"}, {"country": "US"}, {"phone": 1.50e3}]})")
                             << QStringList{"+447700900123 GB", "8613800000000 CN", " US",
                                            "1.50e3 "}; // numbers as written
    // The mark before the brace is skipped. An empty list is a good read with no rows, which is
    // not the same as the failures further down.
    QTest::newRow("a byte order mark") << QByteArray("\xEF\xBB\xBF{\"page\": 2, \"numbers\": []}") << QStringList();
    QTest::newRow("escapes and other scripts")
        << QByteArray(R"({"page": 1, "numbers": [{"phone": "+44\u00a07700", "country": "\u82f1\u56fd"}]})")
        << QStringList{QStringLiteral("+44\u00a07700 英国")};
    QTest::newRow("one-character escapes")
        << QByteArray(R"({"page": 1, "numbers": [{"phone": "+1", "country": "a\"b\\c\/d\te"}]})")
        << QStringList{QStringLiteral("+1 a\"b\\c/d\te")};
    QTest::newRow("an escape JSON has not")
        << QByteArray(R"({"page": 1, "numbers": [{"phone": "\x41"}]})") << QStringList{QStringLiteral("不认识的转义")};
    QTest::newRow("not JSON") << QByteArray("<html><body>maintenance</body></html>")
                              << QStringList{QStringLiteral("不是 JSON")};
    QTest::newRow("cut short") << QByteArray(R"({"page": 1, "numbers": [{"phone": "+44)")
                               << QStringList{QStringLiteral("不是 JSON")};
    QTest::newRow("nested without end") << deep << QStringList{QStringLiteral("嵌套超过 512 层")};
    QTest::newRow("a scalar: JSON, but no list")
        << QByteArray("42") << QStringList{QStringLiteral("不是网站的号码列表")};
    QTest::newRow("surrogates: a pair is one character, a lone half none")
        << QByteArray(R"({"page": 1, "numbers": [{"phone": "+1", "country": "\ud83c\uddec\ud83c\udde7 \udc00"}]})")
        << QStringList{QStringLiteral("+1 \U0001F1EC\U0001F1E7 \uFFFD")};
    // A page on which Qt's own JSON parser loses memory.
    QTest::newRow("a control character in a string deep inside")
        << readFixture(QStringLiteral("json-control-character.json"))
        << QStringList{QStringLiteral("字符串里有控制字符")};
    QTest::newRow("something after the value")
        << QByteArray(R"({"page": 1, "numbers": []} {})") << QStringList{QStringLiteral("值后面还有内容")};
    // Valid JSON without the list is a failure and not an empty page; otherwise a site that turns
    // the program away would look like one without numbers.
    QTest::newRow("another answer") << QByteArray(R"({"error": "blocked"})")
                                    << QStringList{QStringLiteral("不是网站的号码列表")};
}

// A JSON page read as the tree json-to-xml() makes, by the same XPath as HTML.
void ProfileTest::jsonPages()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, read);
    // The phone as a string or as a JSON number.
    const QJsonObject example = QJsonDocument::fromJson(readProfileExample(QStringLiteral("api-site.json"))).object();
    // The tree names an element after its JSON type, string or number, and keeps the key as an
    // attribute. The star takes both types, so the rows can give the phone either way.
    const LoadedProfile loaded = loadSiteProfile(
        json(withValue(example, QStringLiteral("/listing/number"), QStringLiteral("*[@key='phone']"))));
    QVERIFY(loaded.ok());
    const Extracted<NumberEntry> page = parseListing(body, {}, *loaded.profile);
    QStringList rows;
    for (const NumberEntry &e : page.entries)
        rows << e.手机号 + QLatin1Char(' ') + e.国家;
    // The column has two uses: for a page that fails it holds exactly one text, a part of the
    // reason. A page that should fail but is read goes on to the comparison below and fails there,
    // its rows being no such text.
    if (!page.ok()) {
        QCOMPARE(read.size(), 1);
        QVERIFY2(page.outcome.reason.contains(read[0]), qPrintable(page.outcome.reason));
        return;
    }
    QCOMPARE(rows, read);
}

void ProfileTest::messagePagesFromLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QByteArray>("page"); // empty: none asked for
    QTest::newRow("a path") << "/inbox/0-3.html" << QByteArray("https://numbers.example.org/inbox/0-3.html");
    // Resolved against the site's root, with the query kept.
    QTest::newRow("relative") << "inbox/0-3.html?x=1" << QByteArray("https://numbers.example.org/inbox/0-3.html?x=1");
    QTest::newRow("the site's full address")
        << "https://numbers.example.org/sms/+86138" << QByteArray("https://numbers.example.org/sms/+86138");
    // The space must be encoded before it can go into a request, while the plus in the row above
    // stays a plus.
    QTest::newRow("encoded as it must be") << "/sms/a b" << QByteArray("https://numbers.example.org/sms/a%20b");
    QTest::newRow("another host") << "https://evil.example/sms/1" << QByteArray();
    QTest::newRow("another host, scheme-relative") << "//evil.example/sms/1" << QByteArray();
    QTest::newRow("http") << "http://numbers.example.org/sms/1" << QByteArray();
    // Scheme, host and port all have to be the site's. The rows around this one each differ in one
    // such part, or add a user name, and get no address even where the host is right.
    QTest::newRow("another port") << "https://numbers.example.org:8443/sms/1" << QByteArray();
    QTest::newRow("a user before the host") << "https://me@numbers.example.org/sms/1" << QByteArray();
    QTest::newRow("a local file") << "file:///etc/passwd" << QByteArray();
    QTest::newRow("no link") << "" << QByteArray();
}

void ProfileTest::messagePagesFromLinks()
{
    QFETCH(QString, link);
    QFETCH(QByteArray, page);
    // The address pattern has to go when fromLink comes, as a profile with both is refused.
    QJsonObject messages = builtInObject().value(QStringLiteral("messages")).toObject();
    messages.remove(QStringLiteral("url"));
    messages.insert(QStringLiteral("fromLink"), true);
    QJsonObject object = builtInObject();
    object.insert(QStringLiteral("messages"), messages);
    const LoadedProfile loaded = loadSiteProfile(json(object));
    QVERIFY2(loaded.ok(), qPrintable(loaded.refusal.pointer + QStringLiteral(": ") + loaded.refusal.reason));
    SiteConfig config;
    config.baseUrl = "https://numbers.example.org";
    config.profile = loaded.profile;
    // The number is passed too but does not appear in the expected addresses: with fromLink the
    // link alone decides the page.
    QCOMPARE(messagePageUrl(config, QStringLiteral("+8613800000001"), link), page);
}

// Stands before the last test's definitions, which is enough, since the class above already
// declares their slots.
SITE_TEST_GUILESS_MAIN(ProfileTest)
namespace {

// Pages of a public site as its visitors' browsers had them, saved by others:
// test material kept outside the tree, where CI has it.
QString realPagesDir()
{
    const QString fromEnv = qEnvironmentVariable("TEMP_NUMBERS_REAL_PAGES");
    // A variable that is set but empty counts as not set. The default is a folder next to the
    // source tree.
    return fromEnv.isEmpty() ? QStringLiteral(SOURCE_DIR "/../shared/realpages") : fromEnv;
}

QString unescaped(QString text)
{
    // The ampersand is decoded last. Done first, it would turn "&amp;lt;" into "&lt;" and then
    // into "<", decoding the text twice. Only these five entities are known here; simplified()
    // then evens out the line breaks and indentation of the markup.
    text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&#039;"), QLatin1String("'"));
    return text.replace(QLatin1String("&amp;"), QLatin1String("&")).simplified();
}

} // namespace

// The profile is given by the file name it is carried under. The page's file name matters too: the
// test takes one with "listing" in it for a page of numbers and the others for pages of messages.
void ProfileTest::savedPagesOfARealSite_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("count"); // as the page's record of it says
    QTest::newRow("listing: number cards, advertisements among them")
        << "sms24me.json"
        << "sms24.me/listing_all-numbers_2025-09-26.html" << 18;
    QTest::newRow("messages: two lists around an advertisement")
        << "sms24me.json"
        << "sms24.me/messages_8615843482247_2025-09-25.html" << 10;
    QTest::newRow("messages: one, the page still loading, more numbers below")
        << "sms24me.json"
        << "sms24.me/messages_447408917439_2025-09-26.html" << 1;
}

// The carried profile reads the saved pages as the page shows them. What the
// page shows is found here another way, by patterns over its markup, so the
// expected values come from the page and not from the profile.
void ProfileTest::savedPagesOfARealSite()
{
    QFETCH(QString, profile);
    QFETCH(QString, file);
    QFETCH(int, count);
    const QString path = realPagesDir() + QLatin1Char('/') + file;
    if (!QFileInfo::exists(path))
        QSKIP(qPrintable(QStringLiteral("the saved pages are not here (%1): set TEMP_NUMBERS_REAL_PAGES").arg(path)));
    // Stays empty when no carried profile has that name. Empty bytes are not JSON, so the row then
    // fails at the loading check and does not pass unnoticed.
    QByteArray carried;
    for (const ShippedProfile &shipped : shippedProfiles())
        if (shipped.fileName == profile)
            carried = shipped.json;
    const LoadedProfile loaded = loadSiteProfile(carried);
    QVERIFY2(loaded.ok(), qPrintable(profile + QLatin1Char(' ') + loaded.refusal.reason));
    const QByteArray body = readFile(path);
    const QString markup = QString::fromUtf8(body);

    if (file.contains(QLatin1String("listing"))) {
        const Extracted<NumberEntry> read = parseListing(body, {}, *loaded.profile);
        QVERIFY2(read.ok(), qPrintable(read.outcome.reason));
        // The groups are 1 the link, 2 its digits, 3 the flag's class, 4 the flag's attribute
        // where there is one, 5 the country and 6 the number as shown. The lazy gaps may cross
        // line breaks, which is what the option is for.
        static const QRegularExpression card(
            QStringLiteral("<a href=\"(/en/numbers/(\\d+))\" class=\"callout[^\"]*\">\\s*<span class=\"([^\"]*)\"(?: "
                           "data-flag=\"([a-z]+)\")?>"
                           ".*?<h5[^>]*>([^<]*)</h5>.*?<div class=\"fw-bold text-primary[^\"]*\">([^<]*)</div>"),
            QRegularExpression::DotMatchesEverythingOption);
        QRegularExpressionMatchIterator it = card.globalMatch(markup);
        int i = 0;
        for (; it.hasNext(); ++i) {
            const QRegularExpressionMatch m = it.next();
            // Comes before the entry is used: if the page shows more cards than were read, the
            // test fails with the number of the first one missing and does not reach past the end
            // of the list.
            QVERIFY2(i < read.entries.size(), qPrintable(m.captured(2)));
            const NumberEntry &entry = read.entries[i];
            QCOMPARE(entry.手机号, unescaped(m.captured(6)));
            // The number is held to two places on the page, the text shown and the digits in the
            // link, so a mistake in one pattern group does not confirm itself.
            QCOMPARE(entry.手机号, QLatin1Char('+') + m.captured(2));
            QCOMPARE(entry.链接, m.captured(1));
            QCOMPARE(entry.国家, unescaped(m.captured(5)));
            // The country the program makes of the name is the card's flag.
            static const QRegularExpression flagClass(QStringLiteral("\\bfi-([a-z]{2})\\b"));
            // The flag comes from the attribute, or else from the class: fi-gb gives gb, compared
            // as GB. This ties the country's name on the page to the key the program derives from
            // it.
            const QString flag = m.captured(4).isEmpty() ? flagClass.match(m.captured(3)).captured(1) : m.captured(4);
            QCOMPARE(countryKey(entry.国家), flag.toUpper());
        }
        // Without this, a pattern that matched nothing would skip the loop and its checks. The
        // next line guards the other side, rows read that the page does not show as cards.
        QCOMPARE(i, count);
        QCOMPARE(read.entries.size(), count); // no row from an advertisement
        return;
    }

    const Extracted<MessageEntry> read = parseMessages(body, {}, *loaded.profile);
    QVERIFY2(read.ok(), qPrintable(read.outcome.reason));
    // The groups are 1 the exact time from the attribute, 2 the time as shown, 3 the sender and 4
    // the text. The text group ends at the first tag, so a message with markup inside would not
    // match and would show up in the count below.
    static const QRegularExpression message(
        QStringLiteral("<dt[^>]*>\\s*<div[^>]*data-created=\"([^\"]+)\"[^>]*>([^<]*)</div>\\s*</dt>\\s*<dd[^>]*>\\s*"
                       "<label[^>]*>\\s*<a[^>]*>From:([^<]*)</a>\\s*</label>\\s*<span[^>]*>([^<]*)</span>"));
    QRegularExpressionMatchIterator it = message.globalMatch(markup);
    int i = 0;
    for (; it.hasNext(); ++i) {
        const QRegularExpressionMatch m = it.next();
        QVERIFY2(i < read.entries.size(), qPrintable(m.captured(4)));
        const MessageEntry &entry = read.entries[i];
        QCOMPARE(entry.内容, unescaped(m.captured(4)));
        QCOMPARE(entry.发件人, unescaped(m.captured(3)));
        QCOMPARE(entry.时间, unescaped(m.captured(2)));
        // The fraction of a second is cut off before parsing, a trailing ".123Z" becoming "Z", so
        // the comparison with the entry's time is in whole seconds.
        QDateTime at = QDateTime::fromString(
            m.captured(1).replace(QRegularExpression(QStringLiteral("\\.\\d+Z$")), QStringLiteral("Z")), Qt::ISODate);
        QVERIFY(at.isValid());
        QCOMPARE(entry.时刻, at.toUTC());
        QVERIFY(!entry.内容.isEmpty());
    }
    QCOMPARE(i, count);
    QCOMPARE(read.entries.size(), count); // none of the numbers listed below the messages
}

#include "tst_profile.moc"
