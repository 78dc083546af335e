// The user's site profiles at work: the sites folder read and watched, a
// stand-in for the built-in site reading a redesigned site again, a faulty
// file told of once while the built-in site goes on, and the check a
// profile's author runs.
#include "menudriver.h"
#include "modalcatcher.h"
#include "numberkey.h"
#include "othersite.h"
#include "pageclient.h"
#include "sitecheck.h"
#include "siterequests.h"
#include "sitesdialog.h"
#include "sitetest.h"
#include "storewait.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace {

QByteArray onSite(QByteArray profile, const SampleSite &site)
{
    QJsonObject object = QJsonDocument::fromJson(profile).object();
    object.insert(QStringLiteral("address"), QString::fromUtf8(site.baseUrl()));
    return QJsonDocument(object).toJson();
}

QByteArray builtInOn(const SampleSite &site)
{
    return onSite(builtInProfile()->json, site);
}

QByteArray redesignOn(const SampleSite &site)
{
    return onSite(readFixture(QStringLiteral("profile-redesign.json")), site);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QString sitesFolder(const WindowFixture &w)
{
    return w.folder.filePath(QStringLiteral("sites"));
}

// The pages core's reads opened readings on, and the reads that failed.
struct PagesRead
{
    explicit PagesRead(ProgramCore &core)
    {
        QObject::connect(&core, &ProgramCore::readerOpened, &context,
                         [this](ReaderSession *session) { pages << session->page(); });
        QObject::connect(&core, &ProgramCore::readFailed, &context,
                         [this](const QString &, const SiteOutcome &outcome) { failures << outcome; });
    }
    QObject context;
    QList<QList<MessageEntry>> pages;
    QList<SiteOutcome> failures;
};

} // namespace

class SitesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void redesignedSite_data();
    void redesignedSite();
    void checkSite_data();
    void checkSite();
    void faultyProfilesAreToldOnce();
    void messagePagesByLink();
    void familiesReadByTheirExamples_data();
    void familiesReadByTheirExamples();
    void severalSitesAtOnce_data();
    void severalSitesAtOnce();
    void sitesWindow();
    void mirrorTakesOver();
    void disablingASiteEndsItsCollection();
    void carriedSiteAsInstalled();
    void copiesOfACarriedProfile_data();
    void copiesOfACarriedProfile();

private:
    std::unique_ptr<SampleSite> m_redesigned;
    std::unique_ptr<SampleSite> m_plain;
};

void SitesTest::initTestCase()
{
    qRegisterMetaType<QList<MessageEntry>>("QList<MessageEntry>");
    m_redesigned = std::make_unique<SampleSite>(QStringList{"--pages", "2", "--redesign"});
    m_plain = std::make_unique<SampleSite>(QStringList{"--pages", "2"});
    QVERIFY(m_redesigned->isRunning());
    QVERIFY(m_plain->isRunning());
}

void SitesTest::redesignedSite_data()
{
    QTest::addColumn<bool>("edited"); // an edited copy of the built-in profile is in sites
    QTest::newRow("the built-in profile: unreadable") << false;
    QTest::newRow("an edited copy in sites: read again") << true;
}

// The same numbers and messages in another layout: the built-in profile
// reports it, the edited copy reads it as the old layout was read.
void SitesTest::redesignedSite()
{
    QFETCH(bool, edited);
    WindowFixture w(m_redesigned->config());
    const QString file = sitesFolder(w) + QStringLiteral("/redesign.json");
    if (edited)
        writeFile(file, redesignOn(*m_redesigned));
    ModalCatcher boxes;
    w->show();
    if (edited)
        QTRY_COMPARE_WITH_TIMEOUT(w.core.profiles().inUse(), QFileInfo(file).absoluteFilePath(), 30000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(filesOf(w.core.profiles()), 0, 30000);
    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 30000);
    if (!edited) {
        QCOMPARE(boxes.seen[0].text, QStringLiteral("获取手机号码失败!"));
        QVERIFY2(boxes.seen[0].details.contains(QStringLiteral("页面布局不是本程序能读的")),
                 qPrintable(boxes.seen[0].details));
        return;
    }
    QCOMPARE(boxes.seen[0].text, QStringLiteral("所有数据采集完毕!"));
    const QList<NumberEntry> listed = listedNumbers(*m_plain, 2);
    QStringList numbers, countries;
    for (const NumberEntry &e : listed) {
        numbers << e.手机号;
        countries << e.国家;
    }
    QCOMPARE(w.column(1), numbers);
    QCOMPARE(w.column(3), countries);

    // The first number's messages, the advertisement among them left out,
    // each with its time as the plain layout gives it.
    PageClient plain(m_plain->config());
    const QList<MessageEntry> expected = get_content(plain, messagePageUrl(m_plain->baseUrl(), numbers[0])).entries;
    QVERIFY(!expected.isEmpty());
    const PagesRead read(w.core);
    QVERIFY(w.core.read(numbers[0]));
    QTRY_COMPARE_WITH_TIMEOUT(read.pages.size(), 1, 30000);
    const QList<MessageEntry> messages = read.pages[0];
    QCOMPARE(messages.size(), expected.size());
    for (int i = 0; i < messages.size(); ++i) {
        QCOMPARE(messages[i].内容, expected[i].内容);
        QCOMPARE(messages[i].时刻, expected[i].时刻);
        QCOMPARE(messages[i].时间, expected[i].时间.mid(5, 11)); // as the new layout shows it
    }
    QCOMPARE(w.core.clock().offset(), std::optional<int>(480));
}

void SitesTest::checkSite_data()
{
    QTest::addColumn<bool>("redesignedSite");
    QTest::addColumn<bool>("redesignProfile");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("built-in profile, its own site")
        << false << false << true
        << QStringList{"/listing/card       找到 12", "/listing/number     找到 12", "/listing/status     找到 12：",
                       "/listing/country    找到 12：", "结论：能读。第一页 12 个号码，"};
    QTest::newRow("built-in profile, the redesign")
        << true << false << false
        << QStringList{"/listing/row        找到 0  ← 什么也没找到", "结论：不能读",
                       "/listing/row、/listing/card、/listing/number、/listing/link、/listing/status、/listing/country "
                       "什么也没找到"};
    QTest::newRow("edited profile, the redesign")
        << true << true << true
        << QStringList{"/listing/skip       找到 1", "/messages/skip      找到 1", "结论：能读"};
    QTest::newRow("edited profile, the old site")
        << false << true << false << QStringList{"/listing/frame      找到 0", "结论：不能读"};
}

void SitesTest::checkSite()
{
    QFETCH(bool, redesignedSite);
    QFETCH(bool, redesignProfile);
    QFETCH(bool, readable);
    QFETCH(QStringList, said);
    const SampleSite &site = redesignedSite ? *m_redesigned : *m_plain;
    const QByteArray json = redesignProfile ? redesignOn(site) : builtInOn(site);
    const SiteCheck check = ::checkSite(json, QStringLiteral("mine.json"), site.config());
    QCOMPARE(check.readable, readable);
    for (const QString &line : said)
        QVERIFY2(check.report.contains(line), qPrintable(check.report));
}

// A stand-in with a misspelt key, and a second profile for an address
// already given: each told once with its file, key and why; the built-in
// site read meanwhile; the stand-in taken once the file is mended.
void SitesTest::faultyProfilesAreToldOnce()
{
    WindowFixture w(m_plain->config());
    QJsonObject misspelt = QJsonDocument::fromJson(builtInOn(*m_plain)).object();
    QJsonObject listing = misspelt.value(QStringLiteral("listing")).toObject();
    listing.insert(QStringLiteral("nubmer"), listing.take(QStringLiteral("number")));
    misspelt.insert(QStringLiteral("listing"), listing);
    const QString bad = sitesFolder(w) + QStringLiteral("/a-mine.json");
    writeFile(bad, QJsonDocument(misspelt).toJson());
    const QString other = sitesFolder(w) + QStringLiteral("/b-other.json");
    const QString twice = sitesFolder(w) + QStringLiteral("/c-twice.json");
    QJsonObject elsewhere = QJsonDocument::fromJson(builtInOn(*m_plain)).object();
    elsewhere.insert(QStringLiteral("address"), QStringLiteral("https://numbers.example.org"));
    writeFile(other, QJsonDocument(elsewhere).toJson());
    writeFile(twice, QJsonDocument(elsewhere).toJson());

    ModalCatcher boxes;
    w->show();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, 30000);
    QCOMPARE(boxes.seen[0].text,
             QStringLiteral("网站配置文件 a-mine.json 未采用：/listing/nubmer：没有这个键（拼错了？）\n"
                            "内置网站仍用内置的配置读取。"));
    QVERIFY2(boxes.seen[0].details.contains(QDir::toNativeSeparators(QFileInfo(bad).absoluteFilePath())),
             qPrintable(boxes.seen[0].details));
    QVERIFY(boxes.seen[0].details.contains(QStringLiteral("/listing/nubmer：没有这个键")));
    QCOMPARE(boxes.seen[1].text,
             QStringLiteral("网站配置文件 c-twice.json 未采用：/address：这个地址已由 b-other.json 配置"));
    QVERIFY2(boxes.seen[1].details.contains(QStringLiteral("/address：这个地址已由 b-other.json 配置")),
             qPrintable(boxes.seen[1].details));
    QVERIFY(w.core.profiles().inUse().isEmpty());

    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 3, 30000);
    QCOMPARE(boxes.seen[2].text, QStringLiteral("所有数据采集完毕!"));
    QCOMPARE(w.tableWidget->rowCount(), 24);

    // Mended: read again, taken, and nothing more told of.
    writeFile(bad, builtInOn(*m_plain));
    QTRY_COMPARE_WITH_TIMEOUT(w.core.profiles().inUse(), QFileInfo(bad).absoluteFilePath(), 30000);
    QCOMPARE(boxes.seen.size(), 3);
    QTRY_VERIFY(w.butadd->isEnabled());
    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 4, 30000);
    QCOMPARE(boxes.seen[3].text, QStringLiteral("所有数据采集完毕!"));
}

// A site whose message pages cannot be made from the number: each is read
// by the number's link, from the listing, and from the saved numbers once
// the program starts again without a collection.
void SitesTest::messagePagesByLink()
{
    SampleSite opaque({"--pages", "1", "--redesign", "--opaque-links"});
    QVERIFY(opaque.isRunning());
    QJsonObject profile = QJsonDocument::fromJson(redesignOn(opaque)).object();
    QJsonObject messages = profile.value(QStringLiteral("messages")).toObject();
    messages.remove(QStringLiteral("url"));
    messages.insert(QStringLiteral("fromLink"), true);
    profile.insert(QStringLiteral("messages"), messages);
    QJsonObject listing = profile.value(QStringLiteral("listing")).toObject();
    listing.insert(QStringLiteral("skip"), QStringLiteral("not(a[starts-with(@href, '/inbox/')])"));
    listing.insert(QStringLiteral("number"), QStringLiteral("translate(a/b, ' ', '')"));
    profile.insert(QStringLiteral("listing"), listing);

    QTemporaryDir data;
    const QString savedPath = data.filePath(QStringLiteral("saved-numbers.json"));
    writeFile(data.filePath(QStringLiteral("sites/opaque.json")), QJsonDocument(profile).toJson());
    const QList<NumberEntry> plain = listedNumbers(*m_plain, 1);
    PageClient reference(m_plain->config());
    const QList<MessageEntry> expected
        = get_content(reference, messagePageUrl(m_plain->baseUrl(), plain[1].手机号)).entries;
    qRegisterMetaType<SiteOutcome>("SiteOutcome");
    {
        SavedNumbers saved(savedPath);
        WindowFixture w(opaque.config(), &saved);
        ModalCatcher boxes;
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(!w.core.profiles().inUse().isEmpty(), 30000);
        // Before any listing: where its page is, is not known.
        const PagesRead read(w.core);
        QVERIFY(w.core.read(plain[1].手机号));
        QTRY_COMPARE_WITH_TIMEOUT(read.failures.size(), 1, 30000);
        QCOMPARE(read.failures[0].error, SiteError::Missing);
        QVERIFY(opaque.requestedPaths().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{QStringLiteral("获取短信失败!")}, 30000);
        QVERIFY(boxes.seen[0].details.contains(QStringLiteral("网站的号码列表上还没有读到它的链接")));

        w.butadd->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts().size(), 2, 30000);
        QCOMPARE(boxes.texts().last(), QStringLiteral("所有数据采集完毕!"));
        QCOMPARE(w.column(1).value(1), plain[1].手机号);
        QTRY_VERIFY(!w.core.isBusy());
        QVERIFY(w.core.read(plain[1].手机号));
        QTRY_COMPARE_WITH_TIMEOUT(read.pages.size(), 1, 30000);
        QCOMPARE(read.pages[0].size(), expected.size());
        QCOMPARE(opaque.requestedPaths().last(), QByteArray("/inbox/0-1.html"));
        // Saved from the table's menu, as a user saves it: with its link.
        w.tableWidget->selectRow(1);
        MenuDriver menu(QStringLiteral("收藏号码"));
        w->generateMenu(QPoint(40, 40));
        QVERIFY(!menu.missing);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts().size(), 3, 30000);
        QCOMPARE(boxes.texts().last(), QStringLiteral("收藏号码成功!"));
        QTRY_VERIFY(!w.core.isBusy());
    }
    {
        SavedNumbers saved(savedPath);
        QVERIFY(loadNow(saved).ok());
        QCOMPARE(saved.numbers().value(0).link, QStringLiteral("/inbox/0-1.html"));
        WindowFixture again(opaque.config(), &saved);
        ModalCatcher boxes;
        again->show();
        QTRY_VERIFY_WITH_TIMEOUT(!again.core.profiles().inUse().isEmpty(), 30000);
        const PagesRead read(again.core);
        opaque.clear();
        QVERIFY(again.core.read(plain[1].手机号));
        QTRY_COMPARE_WITH_TIMEOUT(read.pages.size(), 1, 30000);
        QCOMPARE(read.failures.size(), 0);
        QCOMPARE(read.pages[0].size(), expected.size());
        QCOMPARE(opaque.requestedPaths(), QList<QByteArray>{"/inbox/0-1.html"});
    }
}

void SitesTest::familiesReadByTheirExamples_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("example");
    QTest::addColumn<QStringList>("countries"); // of the first numbers, as the family names them
    QTest::addColumn<int>("slackS");            // how far a message's time may be from the site's
    QTest::addColumn<bool>("senderApart");      // the sender beside the text; [Name] not in it
    QTest::newRow("a table of numbers written with spaces, relative times")
        << "table"
        << "table-site.json" << QStringList{"Sweden", "Canada", "Sweden"} << 86400 << false;
    QTest::newRow("a JSON API, times in seconds, oldest first")
        << "api"
        << "api-site.json" << QStringList{"SE", "CA", "SE"} << 0 << false;
    // Advertisements among the cards and the messages, a sponsored card in
    // their form, pages still loading, more numbers below the messages.
    QTest::newRow("a public site's layout, by the carried profile")
        << "callouts"
        << "sms24me.json" << QStringList{"Sweden", "Canada", "Sweden"} << 0 << true;
}

// The example profiles shipped in the tree pass the schema and read their
// family of the sample site: the same numbers and messages as the built-in
// site serves, each number as the number itself.
void SitesTest::familiesReadByTheirExamples()
{
    QFETCH(QString, family);
    QFETCH(QString, example);
    QFETCH(QStringList, countries);
    QFETCH(int, slackS);
    QFETCH(bool, senderApart);
    SampleSite site({"--pages", "2", "--family", family});
    QVERIFY(site.isRunning());
    const QByteArray bytes = otherProfile(example, site);
    const LoadedProfile loaded = loadSiteProfile(bytes);
    QVERIFY2(loaded.ok(), qPrintable(loaded.refusal.pointer + QLatin1Char(' ') + loaded.refusal.reason));
    const SiteCheck check = ::checkSite(bytes, example, site.config());
    QVERIFY2(check.readable, qPrintable(check.report));

    SiteConfig config = site.config();
    config.profile = loaded.profile;
    PageClient client(config);
    PageClient reference(m_plain->config());
    QList<NumberEntry> listed;
    for (int page = 0; page < 3; ++page) {
        const Extracted<NumberEntry> read = get_listing(client, listingPageUrl(config, page), page == 0);
        QVERIFY2(read.ok(), qPrintable(read.outcome.reason));
        listed += read.entries;
    }
    const QList<NumberEntry> expected = listedNumbers(*m_plain, 2);
    QCOMPARE(listed.size(), expected.size()); // the page past the last is empty or none
    for (int i = 0; i < listed.size(); ++i)
        QCOMPARE(listed[i].手机号, expected[i].手机号);
    QCOMPARE((QStringList{listed[0].国家, listed[1].国家, listed[2].国家}), countries);

    for (const NumberEntry &entry : {listed[0], listed[3]}) {
        const Extracted<MessageEntry> read = get_content(client, messagePageUrl(config, entry.手机号, entry.链接));
        QVERIFY2(read.ok(), qPrintable(read.outcome.reason));
        const Extracted<MessageEntry> same = get_content(reference, messagePageUrl(m_plain->baseUrl(), entry.手机号));
        QCOMPARE(read.entries.size(), same.entries.size());
        for (int i = 0; i < read.entries.size(); ++i) {
            QString text = same.entries[i].内容;
            if (senderApart) {
                static const QRegularExpression bracket(QStringLiteral("^(?:【([^】]+)】|\\[([^\\]]+)\\])"));
                const QRegularExpressionMatch m = bracket.match(text);
                const QString sender = !m.hasMatch() ? QStringLiteral("10690")
                    : m.captured(1).isEmpty()        ? m.captured(2)
                                                     : m.captured(1);
                QCOMPARE(read.entries[i].发件人, sender);
                if (m.hasMatch() && !m.captured(2).isEmpty())
                    text = text.mid(m.capturedLength()).trimmed();
                // Runs of spaces as a browser shows them; line breaks stay.
                text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
            }
            QCOMPARE(read.entries[i].内容, text);
            QVERIFY2(std::abs(read.entries[i].时刻.secsTo(same.entries[i].时刻)) <= slackS,
                     qPrintable(read.entries[i].时刻.toString(Qt::ISODate) + QStringLiteral(" for ")
                                + same.entries[i].时刻.toString(Qt::ISODate)));
        }
    }
}

void SitesTest::severalSitesAtOnce_data()
{
    QTest::addColumn<bool>("otherUp");
    QTest::newRow("both sites answer") << true;
    QTest::newRow("the other site down") << false;
}

// The built-in site and a table site listing the same numbers: one table of
// both, each number read from its own site and saved with it; a site down
// fails alone, named, while the built-in site's rows stay; a site disabled
// reads nothing.
void SitesTest::severalSitesAtOnce()
{
    QFETCH(bool, otherUp);
    SampleSite table({"--pages", "2", "--family", "table"});
    QVERIFY(table.isRunning());
    QJsonObject json = QJsonDocument::fromJson(readProfileExample(QStringLiteral("table-site.json"))).object();
    json.insert(QStringLiteral("address"),
                otherUp ? QString::fromUtf8(table.baseUrl())
                        : QStringLiteral("https://127.0.0.1:%1").arg(unusedPort()));
    json.insert(QStringLiteral("certificate"), QString::fromUtf8(sampleCaPem()));
    WindowFixture w(m_plain->config());
    writeFile(sitesFolder(w) + QStringLiteral("/table.json"), QJsonDocument(json).toJson());
    ModalCatcher boxes;
    w->show();
    QTRY_COMPARE_WITH_TIMEOUT(filesOf(w.core.profiles()), 1, 30000);
    QVERIFY(!w.core.profiles().isEnabled(QStringLiteral("table"))); // a new profile waits for the user
    w.core.profiles().setEnabled(QStringLiteral("table"), true);
    QCOMPARE(w.core.fetcher().sites().enabled().size(), 2);

    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 30000);
    QStringList plain;
    for (const NumberEntry &e : listedNumbers(*m_plain, 2))
        plain << e.手机号;
    QStringList keys;
    for (int row = 0; row < w.core.numbers().size(); ++row)
        keys << w.core.numbers().at(row).手机号;
    if (!otherUp) {
        QCOMPARE(boxes.seen[0].text, QStringLiteral("获取手机号码失败!"));
        QVERIFY2(boxes.seen[0].details.contains(QStringLiteral("网站 ") + json.value("name").toString() + "："),
                 qPrintable(boxes.seen[0].details));
        QCOMPARE(keys, plain);
        QVERIFY(!w.core.fetcher().siteState(QStringLiteral("table")).failure.ok());
        QCOMPARE(w.core.fetcher().siteState(QString()).numbers, plain.size());
        return;
    }
    QCOMPARE(boxes.seen[0].text, QStringLiteral("所有数据采集完毕!"));
    QCOMPARE(keys.size(), 2 * plain.size());
    // The built-in site's rows first, however the two sites' answers came.
    QCOMPARE(keys.mid(0, plain.size()), plain);
    QStringList builtIn, other;
    for (const QString &key : keys)
        (siteOf(key).isEmpty() ? builtIn : other) << key;
    QCOMPARE(builtIn, plain);
    QCOMPARE(other.size(), plain.size());
    for (int i = 0; i < plain.size(); ++i)
        QCOMPARE(other[i], plain[i] + QStringLiteral("@table"));
    // The table shows the number as the site writes it, and where it is from.
    const int row = keys.indexOf(other[0]);
    QCOMPARE(w.tableWidget->item(row, 1)->text(), plain[0]);
    QVERIFY(w.tableWidget->item(row, 1)->toolTip().contains(json.value("name").toString()));

    // The other site's number is read from that site alone.
    table.clear();
    m_plain->clear();
    const PagesRead read(w.core);
    QTRY_VERIFY(!w.core.isBusy());
    QVERIFY(w.core.read(other[0]));
    QTRY_COMPARE_WITH_TIMEOUT(read.pages.size(), 1, 30000);
    QVERIFY(!read.pages[0].isEmpty());
    QCOMPARE(table.requestedPaths().size(), 1);
    QVERIFY(m_plain->requestedPaths().isEmpty());

    // Saved with its site, beside the same number of the built-in site.
    QVERIFY(saveNow(w.saved, other[0], QString(), QStringLiteral("Sweden")).ok());
    QVERIFY(saveNow(w.saved, plain[0], QString(), QStringLiteral("瑞典")).ok());
    QFile file(w.saved.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY2(written.contains("\"site\": \"table\""), written.constData());
    QVERIFY(!written.contains("@table"));
    SavedNumbers again(w.saved.path());
    QVERIFY(loadNow(again).ok());
    QStringList saved;
    for (const SavedNumber &n : again.numbers())
        saved << n.number;
    saved.sort();
    QCOMPARE(saved, (QStringList{plain[0], other[0]}));

    // Disabled: nothing of it is read, and the reason says so.
    w.core.profiles().setEnabled(QStringLiteral("table"), false);
    QTRY_VERIFY(!w.core.isBusy());
    table.clear();
    QVERIFY(w.core.read(other[0]));
    QTRY_COMPARE_WITH_TIMEOUT(read.failures.size(), 1, 30000);
    QVERIFY2(read.failures[0].reason.contains(QStringLiteral("现在不读")), qPrintable(read.failures[0].reason));
    QVERIFY(table.requestedPaths().isEmpty());
}

// The sites window: the built-in site first, a profile of another site
// enabled from its row and kept across runs, checked against its site off
// the window's thread, and a refused file's reason in its row.
void SitesTest::sitesWindow()
{
    SampleSite table({"--pages", "1", "--family", "table"});
    QVERIFY(table.isRunning());
    QJsonObject json = QJsonDocument::fromJson(readProfileExample(QStringLiteral("table-site.json"))).object();
    json.insert(QStringLiteral("address"), QString::fromUtf8(table.baseUrl()));
    json.insert(QStringLiteral("certificate"), QString::fromUtf8(sampleCaPem()));
    QTemporaryDir data;
    const QString savedPath = data.filePath(QStringLiteral("saved-numbers.json"));
    writeFile(data.filePath(QStringLiteral("sites/table.json")), QJsonDocument(json).toJson());
    writeFile(data.filePath(QStringLiteral("sites/broken.json")), "{\"name\": 1}");
    {
        SavedNumbers saved(savedPath);
        WindowFixture w(m_plain->config(), &saved);
        ModalCatcher boxes;
        w->show();
        QTRY_COMPARE_WITH_TIMEOUT(filesOf(w.core.profiles()), 2, 30000);
        SitesDialog sites(w.core);
        QTableWidget *rows = sites.table();
        // The built-in site, the carried profile (offered, not read), the refused file, the table site.
        QCOMPARE(rows->rowCount(), 4);
        const QString builtInName = w.core.site().config().profile->name;
        QVERIFY(rows->item(0, 0)->text().endsWith(QStringLiteral("（内置）")));
        QCOMPARE(rows->item(0, 2)->text(), QStringLiteral("是"));
        QCOMPARE(rows->item(1, 0)->text(), QStringLiteral("SMS24.me"));
        QCOMPARE(rows->item(1, 2)->text(), QStringLiteral("否"));
        QCOMPARE(rows->item(1, 4)->text(), QStringLiteral("程序自带，网页见于 2025-09-26"));
        QVERIFY2(rows->item(2, 3)->text().startsWith(QStringLiteral("配置文件未采用：")),
                 qPrintable(rows->item(2, 3)->text()));
        QCOMPARE(sites.readLine(), QStringLiteral("读取的网站：") + builtInName);
        rows->selectRow(2);
        QVERIFY(!sites.enableButton()->isEnabled());
        rows->selectRow(3);
        QCOMPARE(rows->item(3, 0)->text(), json.value("name").toString());
        QCOMPARE(rows->item(3, 2)->text(), QStringLiteral("否"));
        QCOMPARE(sites.enableButton()->text(), QStringLiteral("启用"));
        sites.enableButton()->click();
        QCOMPARE(rows->item(3, 2)->text(), QStringLiteral("是"));
        QCOMPARE(sites.enableButton()->text(), QStringLiteral("停用"));
        QCOMPARE(sites.readLine(),
                 QStringLiteral("读取的网站：%1、%2").arg(builtInName, json.value("name").toString()));
        QVERIFY(w.core.fetcher().sites().find(QStringLiteral("table")));

        sites.checkButton()->click();
        QVERIFY(!sites.checkButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(sites.report().contains(QStringLiteral("结论：")), 30000);
        QVERIFY2(sites.report().contains(QStringLiteral("结论：能读")), qPrintable(sites.report()));
        QVERIFY(sites.checkButton()->isEnabled());

        w.butadd->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts().contains(QStringLiteral("所有数据采集完毕!")), true, 30000);
        QVERIFY2(rows->item(3, 3)->text().contains(QStringLiteral("读到 12 个号码")),
                 qPrintable(rows->item(3, 3)->text()));
    }
    SavedNumbers saved(savedPath);
    WindowFixture again(m_plain->config(), &saved);
    ModalCatcher boxes;
    again->show();
    QTRY_COMPARE_WITH_TIMEOUT(filesOf(again.core.profiles()), 2, 30000);
    QVERIFY(again.core.profiles().isEnabled(QStringLiteral("table")));
    QVERIFY(again.core.fetcher().sites().find(QStringLiteral("table")));

    // No site read at all: the collection says so, and the button comes back.
    again.core.profiles().setEnabled(QString(), false);
    again.core.profiles().setEnabled(QStringLiteral("table"), false);
    QVERIFY(again.core.fetcher().sites().enabled().isEmpty());
    QCOMPARE(SitesDialog(again.core).readLine(), QStringLiteral("没有读取任何网站：启用一个网站，才能获取号码。"));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 30000); // the broken file, told of again in this run
    again.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, 30000);
    QCOMPARE(boxes.seen[1].text, QStringLiteral("获取手机号码失败!"));
    QVERIFY2(boxes.seen[1].details.contains(QStringLiteral("没有要读的网站")), qPrintable(boxes.seen[1].details));
    QTRY_VERIFY(again.butadd->isEnabled());
}

// A site whose address is down and whose mirror answers: read from the
// mirror, which is where it is read on the next run too.
void SitesTest::mirrorTakesOver()
{
    SampleSite table({"--pages", "1", "--family", "table"});
    QVERIFY(table.isRunning());
    QJsonObject json = QJsonDocument::fromJson(readProfileExample(QStringLiteral("table-site.json"))).object();
    json.insert(QStringLiteral("address"), QStringLiteral("https://localhost:%1").arg(unusedPort()));
    json.insert(QStringLiteral("mirrors"), QJsonArray{QString::fromUtf8(table.baseUrl())});
    json.insert(QStringLiteral("certificate"), QString::fromUtf8(sampleCaPem()));
    QTemporaryDir data;
    const QString savedPath = data.filePath(QStringLiteral("saved-numbers.json"));
    writeFile(data.filePath(QStringLiteral("sites/table.json")), QJsonDocument(json).toJson());
    const QString key = numberKey(QStringLiteral("table"), listedNumbers(*m_plain, 1).value(0).手机号);
    for (int run = 0; run < 2; ++run) {
        SavedNumbers saved(savedPath);
        WindowFixture w(m_plain->config(), &saved);
        ModalCatcher boxes;
        w->show();
        QTRY_COMPARE_WITH_TIMEOUT(filesOf(w.core.profiles()), 1, 30000);
        w.core.profiles().setEnabled(QStringLiteral("table"), true);
        const NumberSite *site = w.core.fetcher().sites().find(QStringLiteral("table"));
        QVERIFY(site);
        QCOMPARE(site->config().baseUrl == table.baseUrl(), run == 1);
        table.clear();
        w.butadd->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts().size(), 1, 30000);
        QCOMPARE(boxes.texts().last(), QStringLiteral("所有数据采集完毕!"));
        QCOMPARE(w.core.numbers().size(), 24 + 12); // the built-in site's two pages, the mirror's one
        QCOMPARE(w.core.fetcher().sites().find(QStringLiteral("table"))->config().baseUrl, table.baseUrl());
        // Its messages from the mirror too.
        const PagesRead read(w.core);
        QTRY_VERIFY(!w.core.isBusy());
        QVERIFY(w.core.read(key));
        QTRY_COMPARE_WITH_TIMEOUT(read.pages.size(), 1, 30000);
        QVERIFY(table.requestedPaths().last().startsWith("/sms/"));
    }
}

// A site disabled while its first page is on its way: the collection ends
// without it then, with the built-in site's rows alone, and none of its own
// comes later.
void SitesTest::disablingASiteEndsItsCollection()
{
    SampleSite table({"--pages", "1", "--family", "table"});
    QVERIFY(table.isRunning());
    const QByteArray firstPage("/numbers"); // the listing, whatever its page
    table.setFault(firstPage, Fault::Gate);
    WindowFixture w(m_plain->config());
    writeFile(sitesFolder(w) + QStringLiteral("/table.json"), otherProfile(QStringLiteral("table-site.json"), table));
    ModalCatcher boxes;
    w->show();
    QTRY_COMPARE_WITH_TIMEOUT(filesOf(w.core.profiles()), 1, 30000);
    w.core.profiles().setEnabled(QStringLiteral("table"), true);
    w.butadd->click();
    QTRY_VERIFY_WITH_TIMEOUT(table.requestedPaths().contains(firstPage), 30000);
    w.core.profiles().setEnabled(QStringLiteral("table"), false);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{QStringLiteral("所有数据采集完毕!")}, 30000);
    QCOMPARE(w.core.numbers().size(), 24);
    QTRY_VERIFY(w.butadd->isEnabled());
    table.openGate(firstPage);
    QTRY_COMPARE_WITH_TIMEOUT(w.core.jobs().count(), 0, 30000);
    QCOMPARE(w.core.numbers().size(), 24);
    for (int row = 0; row < w.core.numbers().size(); ++row)
        QVERIFY(siteOf(w.core.numbers().at(row).手机号).isEmpty());
}

SITE_TEST_MAIN(SitesTest)
// A copy set up for users: the carried public site read from the first
// start, no built-in site offered; a copy of its profile in the sites folder
// stands in for it (here pointed at a sample site of its layout), reads it,
// and is named with how to mend it once the site no longer reads as it says.
void SitesTest::carriedSiteAsInstalled()
{
    SampleSite callouts({"--pages", "2", "--family", "callouts"});
    QVERIFY(callouts.isRunning());
    QStringList expected; // the same numbers as the sample site's own layout lists
    for (const NumberEntry &e : listedNumbers(*m_plain, 2))
        expected << e.手机号 + QStringLiteral("@sms24me");
    m_plain->clear();
    const SiteDefaults installed{false, {QStringLiteral("sms24me")}};
    WindowFixture w(m_plain->config(), nullptr, WindowFixture::Watch::Off, installed);
    ModalCatcher boxes;
    w->show();
    QVERIFY(!w.core.profiles().builtInOffered());
    QVERIFY(!w.core.profiles().isEnabled(QString()));
    w.core.profiles().setEnabled(QString(), true); // not offered: nothing to enable
    QVERIFY(!w.core.profiles().isEnabled(QString()));
    QVERIFY(w.core.profiles().isEnabled(QStringLiteral("sms24me")));
    {
        SitesDialog sites(w.core);
        QTableWidget *rows = sites.table();
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(rows->item(0, 0)->text(), QStringLiteral("SMS24.me"));
        QCOMPARE(rows->item(0, 1)->text(), QStringLiteral("https://sms24.me"));
        QCOMPARE(rows->item(0, 2)->text(), QStringLiteral("是"));
        QCOMPARE(rows->item(0, 4)->text(), QStringLiteral("程序自带，网页见于 2025-09-26"));
        QCOMPARE(sites.readLine(), QStringLiteral("读取的网站：SMS24.me"));
    }
    QCOMPARE(w.core.fetcher().sites().enabled().size(), 1);

    writeFile(sitesFolder(w) + QStringLiteral("/sms24me.json"), otherProfile(QStringLiteral("sms24me.json"), callouts));
    QTRY_COMPARE_WITH_TIMEOUT(filesOf(w.core.profiles()), 1, 30000);
    {
        SitesDialog sites(w.core);
        QCOMPARE(sites.table()->rowCount(), 1);
        QCOMPARE(sites.table()->item(0, 1)->text(), QString::fromUtf8(callouts.baseUrl()));
        QCOMPARE(sites.table()->item(0, 4)->text(),
                 QStringLiteral("sms24me.json（代替程序自带的），网页见于 2025-09-26"));
    }
    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 30000);
    QCOMPARE(boxes.seen[0].text, QStringLiteral("所有数据采集完毕!"));
    QStringList keys;
    for (int row = 0; row < w.core.numbers().size(); ++row)
        keys << w.core.numbers().at(row).手机号;
    QCOMPARE(keys, expected); // the sponsored card is none of them
    QVERIFY2(m_plain->requestedPaths().isEmpty(), m_plain->requestedPaths().join(' ').constData());

    // Redesigned: the failure names the site, the profile and how to mend it.
    callouts.setFault("/en/numbers/page/1", Fault::Body,
                      QByteArray("<html><body><a href=\"/en/numbers\">All</a><ul class=\"list\"><li>"
                                 "<a href=\"/en/numbers/447700900123\">+447700900123</a></li></ul></body></html>")
                          .toHex());
    QTRY_VERIFY(w.butadd->isEnabled());
    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, 30000);
    QCOMPARE(boxes.seen[1].text, QStringLiteral("获取手机号码失败!"));
    const QString details = boxes.seen[1].details;
    QVERIFY2(details.contains(QStringLiteral("网站 SMS24.me：页面布局不是本程序能读的")), qPrintable(details));
    QVERIFY2(details.contains(QStringLiteral("配置文件 sms24me.json（按 2025-09-26 的网页写成）")),
             qPrintable(details));
    QVERIFY2(details.contains(QStringLiteral("--check-site sms24me.json")), qPrintable(details));
}

void SitesTest::copiesOfACarriedProfile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QString>("told"); // in the box; empty: none
    QTest::newRow("under its name: stands in") << "sms24me.json" << false << "";
    QTest::newRow("under its name, broken: the carried one goes on")
        << "sms24me.json" << true << "这个网站仍用程序自带的配置读取。";
    QTest::newRow("another name on its address: refused")
        << "mine.json" << false << "这个地址由程序自带的配置 sms24me.json 读取；要代替它，把文件命名为 sms24me.json";
}

// A user's copy of a carried profile: under the carried file's name it is
// what reads the site, keeping the site's id and whether it is read; a
// broken one leaves the carried one reading; under another name on the same
// address it is refused, so the site's numbers keep their one id.
void SitesTest::copiesOfACarriedProfile()
{
    QFETCH(QString, file);
    QFETCH(bool, broken);
    QFETCH(QString, told);
    const SiteDefaults installed{false, {QStringLiteral("sms24me")}};
    WindowFixture w(m_plain->config(), nullptr, WindowFixture::Watch::Off, installed);
    QJsonObject copy = QJsonDocument::fromJson(carriedProfile(QStringLiteral("sms24me.json"))).object();
    copy.insert(QStringLiteral("name"), QStringLiteral("SMS24.me (mine)"));
    if (broken)
        copy.insert(QStringLiteral("listng"), copy.take(QStringLiteral("listing")));
    writeFile(sitesFolder(w) + QLatin1Char('/') + file, QJsonDocument(copy).toJson());
    ModalCatcher boxes;
    w->show();
    QTRY_COMPARE_WITH_TIMEOUT(filesOf(w.core.profiles()), 1, 30000);
    if (!told.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 30000);
        QVERIFY2(boxes.seen[0].text.contains(told), qPrintable(boxes.seen[0].text));
    }
    QStringList read;
    for (const NumberSite *site : w.core.fetcher().sites().enabled())
        read << site->id() + QLatin1Char(' ') + site->name();
    const bool standsIn = told.isEmpty();
    QCOMPARE(read, QStringList{standsIn ? "sms24me SMS24.me (mine)" : "sms24me SMS24.me"});
    SitesDialog sites(w.core);
    QCOMPARE(sites.table()->rowCount(), standsIn ? 1 : 2);
    QCOMPARE(sites.readLine(),
             standsIn ? QStringLiteral("读取的网站：SMS24.me (mine)") : QStringLiteral("读取的网站：SMS24.me"));
}

#include "tst_sites.moc"
