#include "services.h"
#include "siterequests.h"
#include "sitetest.h"
#include "sitetime.h"
#include "smscode.h"

#include <QUrlQuery>
#include <QtTest>

#include <algorithm>
#include <optional>

class ServicesTest : public QObject
{
    Q_OBJECT
private slots:
    void serviceOfAMessage_data();
    void serviceOfAMessage();
    void serviceAsTyped_data();
    void serviceAsTyped();
    void oneServiceHoweverTyped_data();
    void oneServiceHoweverTyped();
    void awaitedCodeOfAMessage_data();
    void awaitedCodeOfAMessage();
    void senderTheSiteShowsApart_data();
    void senderTheSiteShowsApart();
    // What the live sample site sends reads back as it means it: a wrong
    // reading there would send a person trying the program the wrong way.
    void liveSiteMessages_data();
    void liveSiteMessages();
    // The live sample site, as run.sh starts it: what the picker needs to
    // show ages, counts and a number to take, and a code sent on request.
    void liveSiteGivesThePickerItsFacts();
    void liveSiteSendsACodeOnRequest_data();
    void liveSiteSendsACodeOnRequest();
    void wallClock_data();
    void wallClock();
    void offsetBound_data();
    void offsetBound();
};

// The expected column holds the name messageService settles on, which can differ from the spelling
// in the message: [WeChat] is expected as 微信, so that one service does not appear under two names.
void ServicesTest::serviceOfAMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("service"); // empty: none

    // The sender in brackets, at the start or the end.
    QTest::newRow("zh sender at the start") << "【抖音】验证码 578585，用于登录，5分钟内有效。"
                                            << "抖音";
    QTest::newRow("zh sender at the end") << "您的验证码是 578585，请勿泄露。【中国银行】"
                                          << "中国银行";
    QTest::newRow("zh traditional sender") << "【騰訊科技】您的驗證碼為 482913，請於五分鐘內填寫。"
                                           << "騰訊科技";
    QTest::newRow("en sender at the start") << "[Telegram] Login code: 52917. Do not give this code to anyone."
                                            << "Telegram";
    QTest::newRow("en sender at the end") << "Your code is 123456 [Signal]"
                                          << "Signal";
    QTest::newRow("sender after <#>") << "<#> [WhatsApp] 123-456 is your code. FA+9qCX9VSu"
                                      << "WhatsApp";
    QTest::newRow("a table name in brackets is the table's") << "[WeChat] Your verification code is 837462"
                                                             << "微信";
    QTest::newRow("traditional table name") << "【支付寶】校驗碼 662913，請勿告知他人。"
                                            << "支付宝";
    // Without brackets: the service the text names first.
    QTest::newRow("Google's G- code") << "G-123456 is your Google verification code."
                                      << "Google";
    QTest::newRow("WhatsApp in the text") << "Your WhatsApp code: 123-456. Don't share this code with others"
                                          << "WhatsApp";
    QTest::newRow("Microsoft account") << "Use 1234 as Microsoft account security code"
                                       << "Microsoft";
    // Both names are known services, so the position in the text decides: Instagram stands before
    // Facebook.
    QTest::newRow("first named wins") << "Your Instagram code is 123456. Facebook will never ask for it."
                                      << "Instagram";
    QTest::newRow("zh name in the text") << "您正在登录微信，验证码 123456，请勿转发。"
                                         << "微信";
    QTest::newRow("Apple in another language") << "Tu código de verificación de Apple ID es: 123456."
                                               << "Apple";
    // Names inside other words are not names.
    QTest::newRow("part of a word") << "Your googleplex code is 1234"
                                    << "";
    QTest::newRow("no service") << "您的快件已签收，感谢使用。"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
    // The 41 characters between the brackets are too many for a sender, and the rest of the text
    // names no service, so nothing is left to answer with.
    QTest::newRow("a long bracket is no sender") << "[" + QString(41, 'x') + "] code 1234"
                                                 << "";
}

void ServicesTest::serviceOfAMessage()
{
    QFETCH(QString, message);
    QFETCH(QString, service);
    QCOMPARE(messageService(message), service);
}

// A name the table knows comes back in the table's spelling, whatever its case, spaces or dashes.
// An unknown one comes back as typed, with only the outer white space gone: " Foo Bar " keeps its
// inner space.
void ServicesTest::serviceAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::newRow("lower case") << "telegram"
                                << "Telegram";
    QTest::newRow("upper case, spaces") << "  TELEGRAM "
                                        << "Telegram";
    QTest::newRow("another name of the table") << "wechat"
                                               << "微信";
    QTest::newRow("a traditional spelling") << "支付寶"
                                            << "支付宝";
    QTest::newRow("unknown: as typed, trimmed") << " Foo Bar "
                                                << "Foo Bar";
    // The whole typed text has to match a name. Matching on the first word would turn this into
    // Google and lose what the person asked for.
    QTest::newRow("a word of a name is not it") << "google play"
                                                << "google play";
    QTest::newRow("spaced") << "Whats App"
                            << "WhatsApp";
    QTest::newRow("dashed") << "tik-tok"
                            << "TikTok";
}

// These rows need the key rather than the name: serviceName keeps an unknown service as typed, so
// "My Bank" and "mybank" would stay two names, while their keys are equal.
void ServicesTest::oneServiceHoweverTyped_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("case") << "telegram"
                          << "TELEGRAM" << true;
    QTest::newRow("another name") << "WeChat"
                                  << "微信" << true;
    QTest::newRow("unknown, case and spaces") << "My Bank"
                                              << "mybank" << true;
    QTest::newRow("two services") << "Telegram"
                                  << "Signal" << false;
    QTest::newRow("a longer name") << "google"
                                   << "google play" << false;
}

// Only the equality of the two keys is checked, not their text, so the form of a key can change
// without touching these rows.
void ServicesTest::oneServiceHoweverTyped()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(serviceKey(a) == serviceKey(b), same);
}

void ServicesTest::serviceAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QCOMPARE(serviceName(typed), name);
}

// Three rules decide a row: a code in a message that names the awaited service counts, a code in a
// message that names no service counts too, and a code in a message that names another service
// does not.
void ServicesTest::awaitedCodeOfAMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("code");
    QTest::newRow("the service's code") << "Telegram code: 48291. Do not give it to anyone."
                                        << "Telegram"
                                        << "48291";
    QTest::newRow("named in another case") << "Your TELEGRAM code 48291"
                                           << "telegram"
                                           << "48291";
    QTest::newRow("service typed with spaces") << "Telegram code: 48291"
                                               << "  Telegram "
                                               << "48291";
    QTest::newRow("the sender in brackets") << "【微信】验证码：837462，用于登录。"
                                            << "微信"
                                            << "837462";
    QTest::newRow("named another way") << "【WeChat】验证码：837462"
                                       << "wechat"
                                       << "837462";
    QTest::newRow("typed in the table's other name") << "Your WeChat code is 837462"
                                                     << "微信"
                                                     << "837462";
    // The message does not say whose code it is, so it is given to whoever waits. Refusing it
    // would leave the person waiting for a code that has already come.
    QTest::newRow("a bare code counts") << "您的验证码是 837462，5分钟内有效。"
                                        << "Telegram"
                                        << "837462";
    // The text does hold a code, 482913, but it names Google, so someone waiting for Telegram gets
    // nothing.
    QTest::newRow("another service's code never") << "G-482913 is your Google verification code."
                                                  << "Telegram"
                                                  << "";
    QTest::newRow("another sender in brackets never") << "【抖音】验证码 578585，用于登录"
                                                      << "Telegram"
                                                      << "";
    QTest::newRow("the service without a code") << "Telegram: a new login from Windows."
                                                << "Telegram"
                                                << "";
    QTest::newRow("a notice naming none") << "您的账户已于今日登录"
                                          << "Telegram"
                                          << "";
    // The same kind of bare code as above, but with no service awaited the answer is empty. An
    // empty service does not mean "any service".
    QTest::newRow("no service awaited") << "您的验证码是 837462"
                                        << ""
                                        << "";
}

void ServicesTest::awaitedCodeOfAMessage()
{
    QFETCH(QString, message);
    QFETCH(QString, service);
    QFETCH(QString, code);
    QCOMPARE(awaitedCode(message, service), code);
}

void ServicesTest::senderTheSiteShowsApart_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("named");   // the message's service
    QTest::addColumn<QString>("awaited"); // the service a take waits for
    QTest::addColumn<QString>("code");    // what that take gets
    QTest::newRow("the sender names it") << "Your code: 48291"
                                         << "Telegram"
                                         << "Telegram"
                                         << "telegram"
                                         << "48291";
    QTest::newRow("the sender in the table's other name") << "验证码 837462"
                                                          << "WeChat"
                                                          << "微信"
                                                          << "微信"
                                                          << "837462";
    QTest::newRow("another sender never") << "Your code: 48291"
                                          << "Google"
                                          << "Google"
                                          << "Telegram"
                                          << "";
    QTest::newRow("a sender unknown to the table is another service") << "Your code: 48291"
                                                                      << "Vyke"
                                                                      << "Vyke"
                                                                      << "Telegram"
                                                                      << "";
    QTest::newRow("a short code names no service") << "Your code: 48291"
                                                   << "10690"
                                                   << ""
                                                   << "Telegram"
                                                   << "48291";
    QTest::newRow("the text's brackets come first") << "【抖音】验证码 578585"
                                                    << "10690"
                                                    << "抖音"
                                                    << "抖音"
                                                    << "578585";
}

// Where the page writes the sender apart from the text ("From: Telegram"),
// the sender names the service as brackets in the text do.
void ServicesTest::senderTheSiteShowsApart()
{
    QFETCH(QString, message);
    QFETCH(QString, sender);
    QFETCH(QString, named);
    QFETCH(QString, awaited);
    QFETCH(QString, code);
    QCOMPARE(messageService(message, sender), named);
    QCOMPARE(awaitedCode(message, awaited, sender), code);
}

// A line of the file has three fields with tabs between them: the service or "-" for none, the
// number of digits in the code, and the text with {code} where the code goes. A length of 0 gives
// an empty code, which is how a line says that no code should be found.
void ServicesTest::liveSiteMessages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("code");
    int rows = 0;
    for (const QByteArray &line : readSampleSiteFile(QStringLiteral("live-messages.tsv")).split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        // A malformed line stops the whole run. Skipping it would let a typing slip in the file
        // quietly take a message out of the test.
        if (fields.size() != 3)
            qFatal("live-messages.tsv: not three fields: %s", line.constData());
        const QString service = fields[0] == "-" ? QString() : QString::fromUtf8(fields[0]);
        // A code with a zero and a repeated digit in it, as real ones have.
        const QString code = QStringLiteral("40829917").left(fields[1].toInt());
        // The digits are cut from the left of a fixed string, so a length of 6 puts 408299 into
        // the text and expects the same 408299 back.
        const QString text = QString::fromUtf8(fields[2]).replace(QStringLiteral("{code}"), code);
        // The running number keeps row names apart when two texts begin alike. The cut at 40
        // counts bytes, so it can split a Chinese character, but that affects only the name shown,
        // not the message tested.
        QTest::addRow("%d: %s", ++rows, fields[2].left(40).constData()) << text << service << code;
    }
    // A file with nothing but comments would otherwise leave the test with no message to check.
    if (rows == 0)
        qFatal("live-messages.tsv is empty");
}

// Service and code are checked apart, not through awaitedCode, so a failure shows which of the two
// readings went wrong.
void ServicesTest::liveSiteMessages()
{
    QFETCH(QString, message);
    QFETCH(QString, service);
    QFETCH(QString, code);
    QCOMPARE(messageService(message), service);
    QCOMPARE(verificationCode(message), code);
}

namespace {

// The site starts at the first call and runs until the test program ends, which saves a start for
// each row. A failed start ends the program with qFatal, since QVERIFY returns without a value and
// cannot be used in a function that returns a reference.
SampleSite &liveSite()
{
    static SampleSite site(QStringList{QStringLiteral("--live"), QStringLiteral("--pages"), QStringLiteral("2")});
    if (!site.isRunning())
        qFatal("the live sample site did not start");
    return site;
}

} // namespace

// Works in two passes. The first reads each listed number's page and keeps the highest zone bound.
// The second uses that zone to turn the newest message times into ages, which is why it has to
// wait until the last page has been read.
void ServicesTest::liveSiteGivesThePickerItsFacts()
{
    SampleSite &site = liveSite();
    PageClient client(site.config());
    const Extracted<NumberEntry> listing = get_listing(client, listingPageUrl(site.baseUrl(), 0));
    QVERIFY2(listing.outcome.ok(), qPrintable(listing.outcome.reason));
    QVERIFY(listing.entries.size() >= 12);
    // Each page bounds the site's zone from its newest message and its Date;
    // the highest bound is the zone itself once a number is alive.
    std::optional<int> zone;
    QList<qint64> newestAges; // seconds, on the machine's clock through that zone
    int withoutMessages = 0;
    int withServices = 0;
    QList<QPair<QDateTime, QDateTime>> newest; // site wall clock, answered UTC
    for (const NumberEntry &entry : listing.entries) {
        // The page is fetched with get and parsed here because the answer's Date is needed as well
        // as the messages.
        const PageResult page = client.get(messagePageUrl(site.baseUrl(), entry.手机号));
        QCOMPARE(page.status, 200L);
        const Extracted<MessageEntry> messages = parseMessages(page.body);
        if (messages.entries.isEmpty()) {
            ++withoutMessages;
            continue;
        }
        const QDateTime answered = QDateTime::fromString(QString::fromLatin1(page.date), Qt::RFC2822Date).toUTC();
        // The wall time is the site's local time but is labelled UTC, so its difference from the
        // answer's UTC time is the zone's offset less the message's age.
        const QDateTime wall = siteWallClock(messages.entries.first().时间);
        QVERIFY2(wall.isValid(), qPrintable(messages.entries.first().时间));
        // None for a page whose newest message is older than any zone's offset.
        const std::optional<int> bound = siteOffsetBound(answered, wall);
        // An old newest message only lowers the bound. In a zone of 480 minutes, a page silent for
        // two hours gives 360 and one with a message just now gives 480, so the highest value is
        // the one to keep.
        if (bound && (!zone || *bound > *zone))
            zone = bound;
        newest << qMakePair(wall, answered);
        for (const MessageEntry &m : messages.entries)
            if (!messageService(m.内容).isEmpty()) {
                // Counts numbers, not messages: the break leaves after the first message that
                // names a service.
                ++withServices;
                break;
            }
    }
    // Has to come before the zone is dereferenced below. It also proves that newest holds at least
    // one pair, since a bound is found only on a page that adds one.
    QVERIFY(zone);
    // A zone of the site's own: neither UTC nor this machine's.
    QVERIFY(*zone != 0);
    // The zone is in minutes and offsetFromUtc in seconds, hence the factor: 480 becomes 28800.
    QVERIFY(*zone * 60 != QDateTime::currentDateTime().offsetFromUtc());
    // Moves the answer's time onto the site's clock and measures from the message to it. Answered
    // at 12:00 UTC with a zone of 480 gives 20:00, so a message of 19:50 is 600 seconds old.
    for (const auto &n : newest)
        newestAges << n.first.secsTo(n.second.addSecs(qint64(*zone) * 60));
    // After sorting, the first age belongs to the liveliest number and the last to the one silent
    // longest.
    std::sort(newestAges.begin(), newestAges.end());
    // Alive within minutes, and silent for days, as on a live site.
    QVERIFY2(newestAges.first() >= 0 && newestAges.first() < 15 * 60, qPrintable(QString::number(newestAges.first())));
    QVERIFY2(newestAges.last() > 2 * 86400, qPrintable(QString::number(newestAges.last())));
    QVERIFY(withoutMessages > 0);
    QVERIFY(withServices > 0);
}

void ServicesTest::liveSiteSendsACodeOnRequest_data()
{
    QTest::addColumn<QString>("number"); // "listed" for the first the site lists
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("refusal"); // empty: sent
    QTest::newRow("a listed number, a service in any case") << "listed"
                                                            << "telegram"
                                                            << "";
    QTest::newRow("a Chinese service") << "listed"
                                       << "微信"
                                       << "";
    QTest::newRow("a number the site does not list") << "+10000000001"
                                                     << "Telegram"
                                                     << "lists no number";
    QTest::newRow("a service it does not know") << "listed"
                                                << "Nosuchapp"
                                                << "no service 'Nosuchapp'; known: ";
}

// Compares the site's count of sent messages before and after one request, then reads the number's
// page as the program would.
void ServicesTest::liveSiteSendsACodeOnRequest()
{
    QFETCH(QString, number);
    QFETCH(QString, service);
    QFETCH(QString, refusal);
    SampleSite &site = liveSite();
    PageClient client(site.config());
    // On an empty listing value(0) gives a default entry instead of crashing, and the check below
    // then fails on the empty number.
    if (number == QLatin1String("listed"))
        number = get_listing(client, listingPageUrl(site.baseUrl(), 0)).entries.value(0).手机号;
    QVERIFY(!number.isEmpty());
    // The log is asked for anew at each call. The site is shared with earlier rows, so only the
    // change in the count means anything, not the count itself.
    const auto sentCount = [&] { return site.control("delivered").count("\tsent\t"); };
    const int sentBefore = sentCount();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("number"), number);
    query.addQueryItem(QStringLiteral("service"), service);
    // QUrlQuery leaves a plus sign as it is, and a query parser commonly reads that as a space.
    // Encoded by hand, +10000000001 travels as %2B10000000001.
    const PageResult answer = client.get(site.baseUrl() + "/__control/send?"
                                         + query.toString(QUrl::FullyEncoded).toUtf8().replace("+", "%2B"));
    const Extracted<MessageEntry> page = get_content(client, messagePageUrl(site.baseUrl(), number));
    if (!refusal.isEmpty()) {
        QCOMPARE(answer.status, 400L);
        QVERIFY2(QString::fromUtf8(answer.body).contains(refusal), answer.body.constData());
        // A refusal must not send anything either, which the status alone would not show.
        QCOMPARE(sentCount(), sentBefore);
        return;
    }
    QCOMPARE(sentCount(), sentBefore + 1);
    QCOMPARE(answer.status, 200L);
    // The newest message is the service's code, as the program reads it.
    QVERIFY(!page.entries.isEmpty());
    const QString text = page.entries.first().内容;
    QVERIFY2(answer.body.contains(text.toUtf8()), answer.body.constData());
    // The message names the service in the site's spelling while the row may have "telegram", so
    // both sides are lowered.
    QCOMPARE(messageService(text).toLower(), service.toLower());
    // The site picks the code, so the test can only ask that one is found.
    QVERIFY(!verificationCode(text).isEmpty());
}

// The expected times carry the UTC label though they are the site's local time. The label keeps
// this machine's zone and summer time out of later differences.
void ServicesTest::wallClock_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("time"); // invalid: none

    const QDateTime t(QDate(2026, 12, 15), QTime(10, 1, 0), Qt::UTC);
    QTest::newRow("the site's own") << "2026-12-15 10:01:00" << t;
    QTest::newRow("no seconds") << "2026-12-15 10:01" << t;
    QTest::newRow("slashes, one-digit parts") << "2026/12/15 10:01:00" << t;
    QTest::newRow("around white space") << "  2026-12-15 10:01:00 " << t;
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("words") << "3 分钟前" << QDateTime();
    QTest::newRow("time alone") << "10:01:00" << QDateTime();
    // An impossible day is refused, not rolled over into March.
    QTest::newRow("no such day") << "2026-02-30 10:01:00" << QDateTime();
    QTest::newRow("no such hour") << "2026-12-15 25:01:00" << QDateTime();
    // Text after the time makes it unreadable. Dropping it would hide that the site had begun to
    // name a zone.
    QTest::newRow("trailing text") << "2026-12-15 10:01:00 UTC" << QDateTime();
}

// Validity is compared first, so a time read from text that has none fails here, and the times
// themselves are compared only when one is expected.
void ServicesTest::wallClock()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, time);
    const QDateTime read = siteWallClock(text);
    QCOMPARE(read.isValid(), time.isValid());
    if (time.isValid())
        QCOMPARE(read, time);
}

// The bound is the newest message's wall time less the answer's UTC time, fitted to a quarter
// hour: 17:28 less 12:00 is 328 minutes and gives 330.
void ServicesTest::offsetBound_data()
{
    QTest::addColumn<QDateTime>("answered"); // UTC
    QTest::addColumn<QString>("newest");     // wall clock
    QTest::addColumn<int>("bound");          // minutes; INT_MIN: none

    const QDateTime noon(QDate(2026, 12, 15), QTime(12, 0, 0), Qt::UTC);
    QTest::newRow("China, newest just now") << noon << "2026-12-15 20:00:00" << 480;
    // The difference is 470 minutes. It goes up to 480, not to the nearer 465, because a message's
    // age can only make the difference too small.
    QTest::newRow("China, newest 10 minutes ago") << noon << "2026-12-15 19:50:00" << 480;
    // Here the difference is 481, and it comes back to 480: a site clock slightly ahead must not
    // push the bound up to the next quarter hour, 495.
    QTest::newRow("China, clock a minute ahead") << noon << "2026-12-15 20:01:00" << 480;
    QTest::newRow("India, half an hour") << noon << "2026-12-15 17:28:00" << 330;
    QTest::newRow("Nepal, a quarter hour") << noon << "2026-12-15 17:42:00" << 345;
    QTest::newRow("UTC") << noon << "2026-12-15 11:59:00" << 0;
    QTest::newRow("New York, the day before") << noon << "2026-12-15 06:58:00" << -300;
    // The message may be hours old, so 360 says only that the zone is not lower. This is why the
    // live test takes the highest bound over many pages.
    QTest::newRow("quiet site: a low bound") << noon << "2026-12-15 18:00:00" << 360;
    // From noon to 05:00 the next day is 17 hours, or 1020 minutes, more than the largest offset
    // in use, 14 hours.
    QTest::newRow("beyond any zone") << noon << "2026-12-16 05:00:00" << INT_MIN;
    QTest::newRow("unreadable newest") << noon << "" << INT_MIN;
}

// INT_MIN stands for "no bound" because 0 and negative numbers are real offsets. The wall time
// goes through siteWallClock first, so an empty text arrives as an invalid time.
void ServicesTest::offsetBound()
{
    QFETCH(QDateTime, answered);
    QFETCH(QString, newest);
    QFETCH(int, bound);
    const std::optional<int> found = siteOffsetBound(answered, siteWallClock(newest));
    QCOMPARE(found.value_or(INT_MIN), bound);
}

SITE_TEST_GUILESS_MAIN(ServicesTest)
#include "tst_services.moc"
