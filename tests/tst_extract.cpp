#include "decode.h"
#include "extract.h"
#include "sitetest.h"
#include "trace.h"

#include <QTextCodec>
#include <QtTest>

namespace {

// Written in traditional characters, which GBK, Big5 and UTF-8 can all encode, so the same text
// serves for each codec in the trap rows.
const QString kFirstMessage
    = QStringLiteral("【騰訊科技】您的驗證碼為 1，請於五分鐘內填寫。如非本人操作，請忽略本短信。");
const QString kThirdMessage = QStringLiteral("【銀行通知】您尾號為 3 的帳戶於今日完成登錄，如有疑問請致電客服。");

// Flattens an entry to number|link|status|country, so that lists compare as strings and a failure
// prints readable text. A missing field leaves its place empty, as in n2|l2|s2| for a card without
// a country.
QStringList describe(const QList<NumberEntry> &entries)
{
    QStringList out;
    for (const NumberEntry &e : entries)
        out << e.手机号 + QLatin1Char('|') + e.链接 + QLatin1Char('|') + e.状态 + QLatin1Char('|') + e.国家;
    return out;
}

QStringList describe(const QList<MessageEntry> &entries)
{
    QStringList out;
    for (const MessageEntry &e : entries)
        out << e.内容 + QLatin1Char('|') + e.时间;
    return out;
}

// A listing page of three cards and a message page of three rows, in the given
// codec. The second card's status and the second message read "繁", then the
// trap's raw bytes, then "忙".
QByteArray trappedPage(bool messages, const char *codec, const QByteArray &trap, const QString &head = {},
                       const QString &inBody = {})
{
    // Status and country sit in the header, number and link in the separate body element after it,
    // so the parser has to pair the two. %3 occurs three times, and arg() fills each place with
    // the number.
    const QString card = QStringLiteral(
        "<div class=\"layui-card-header\"><span>%1</span><img class=\"guoqi\" title=\"%2\"></div>"
        "<div class=\"layui-card-body layuiadmin-card-list\"><p id=\"%3\"><a href=\"/m/%3\">%3</a></p></div>\n");
    const QString row = QStringLiteral("<tr><td>+861</td><td>%1</td><td>%2</td></tr>\n");
    QString body;
    if (messages) {
        // Texts as long as real ones: guessing an encoding needs some.
        body = QStringLiteral("<table class=\"layui-table\"><tbody>\n") + row.arg(kFirstMessage, "10:01")
            + row.arg("繁@TRAP@忙", "10:02") + row.arg(kThirdMessage, "10:03") + QStringLiteral("</tbody></table>");
    } else {
        body = card.arg("在線", "中國", "+8613000000001") + card.arg("繁@TRAP@忙", "加拿大", "+16135550123")
            + card.arg("新號", "英國", "+447700900123");
    }
    // The three parts go in through one arg() call, so a percent sign in an inserted part is not
    // taken for a placeholder.
    const QString page
        = QStringLiteral("<html><head>%1<title>號碼</title></head><body>\n%2%3</body></html>").arg(head, inBody, body);
    // The ASCII marker is replaced after encoding, because the trap may hold bytes that no encoder
    // would produce.
    QByteArray bytes = QTextCodec::codecForName(codec)->fromUnicode(page);
    bytes.replace("@TRAP@", trap);
    return bytes;
}

} // namespace

class ExtractTest : public QObject
{
    Q_OBJECT
private slots:
    void listing_data();
    void listing();
    void emptyBodyFails_data();
    void emptyBodyFails();
    void hostilePages_data();
    void hostilePages();
    void decodingTraps_data();
    void decodingTraps();
    void prescanMetaCharset_data();
    void prescanMetaCharset();
    void codecForLabel_data();
    void codecForLabel();
    void messages_data();
    void messages();
    // Pages that answered: the site's own, with or without entries, or
    // something else, each with its own outcome.
    void pageOutcome_data();
    void pageOutcome();
    void traceLineEscapesControls_data();
    void traceLineEscapesControls();
};

void ExtractTest::listing_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("classes compared whole, scripts and comments ignored, white space kept")
        << "listing-basic.html" << QByteArray()
        << QStringList{"+8613000000001|/message/+8613000000001.html|\n    在线 |中国",
                       "+12025550123|/message/+12025550123.html|繁忙| United States ",
                       "+447700900123|/message/+447700900123.html|新号|英国"};
    // Pairing flags with cards by position would give n2 the country c3 and leave n3 without one.
    QTest::newRow("a card without its flag has no country, the others keep theirs")
        << "listing-missing-country.html" << QByteArray() << QStringList{"n1|l1|s1|c1", "n2|l2|s2|", "n3|l3|s3|c3"};
    // Both a card in the middle and the last one lack a header, so neither the card before nor the
    // card after may lend them its values.
    QTest::newRow("a card without its header has no status and no country, never another card's")
        << "listing-headerless-card.html" << QByteArray()
        << QStringList{"n1|l1|s1|c1", "n2|l2||", "n3|l3|s3|c3", "n4|l4||"};
    QTest::newRow("a status broken by child elements is read whole")
        << "listing-split-status.html" << QByteArray()
        << QStringList{"n1|l1|on!line|c1", "n2|l2|only a child|c2", "n3|l3|s3|c3", "n4|l4|s4|c4"};
    QTest::newRow("GBK page decoded through its meta charset")
        << "listing-gbk.html" << QByteArray()
        << QStringList{"+8613912345678|/message/+8613912345678.html|在线|中国",
                       "+79161234567|/message/+79161234567.html|繁忙|俄罗斯"};
    // The meta in this fixture names the wrong charset, so the expected texts come out only if the
    // GBK argument takes precedence.
    QTest::newRow("response charset wins over a wrong meta")
        << "listing-gbk-wrong-meta.html" << QByteArray("GBK")
        << QStringList{"+8613912345678|/message/+8613912345678.html|在线|中国",
                       "+79161234567|/message/+79161234567.html|繁忙|俄罗斯"};
    // An unknown label is passed over as if the response had named none; it does not fail the
    // page.
    QTest::newRow("unknown response charset falls back to the meta")
        << "listing-gbk.html" << QByteArray("x-no-such-charset")
        << QStringList{"+8613912345678|/message/+8613912345678.html|在线|中国",
                       "+79161234567|/message/+79161234567.html|繁忙|俄罗斯"};
    // An error page is a successful read with an empty list, which is how a page past the last one
    // ends up without numbers.
    QTest::newRow("error page gives no entries") << "error-404.html" << QByteArray() << QStringList();
}

void ExtractTest::listing()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, charset);
    QFETCH(QStringList, expected);
    const Extracted<NumberEntry> result = parseListing(readFixture(fixture), charset);
    QVERIFY2(result.ok(), qPrintable(result.outcome.reason));
    QCOMPARE(describe(result.entries), expected);
}

void ExtractTest::emptyBodyFails_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("white space only") << QByteArray(" \r\n\t \n");
    // A comment or a doctype is not content: a body without an element or text fails just like one
    // of zero bytes.
    QTest::newRow("comment only") << QByteArray("<!-- nothing here -->\n");
    QTest::newRow("doctype only") << QByteArray("<!DOCTYPE html>\n");
    QTest::newRow("byte order mark only") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("byte order mark and white space") << QByteArray("\xEF\xBB\xBF \n");
}

void ExtractTest::emptyBodyFails()
{
    QFETCH(QByteArray, body);
    const Extracted<NumberEntry> listing = parseListing(body);
    QVERIFY(!listing.ok());
    QVERIFY(listing.entries.isEmpty());
    QVERIFY(!listing.outcome.reason.isEmpty());
    // The message parser has to refuse the same bodies, so the rule holds for both kinds of page.
    QVERIFY(!parseMessages(body).ok());
}

void ExtractTest::hostilePages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("charset");

    // One complete card that reads N|L|ok|C. The body is left open, so whatever a row appends is
    // still part of the same page.
    const QByteArray sound
        = "<html><head><meta charset=\"utf-8\"></head><body>"
          "<div class=\"layui-card-header\"><span>ok</span><img class=\"guoqi\" title=\"C\"></div>"
          "<div class=\"layui-card-body layuiadmin-card-list\"><p id=\"N\"><a href=\"L\">x</a></p></div>";
    const QByteArray card = "<div class=\"layui-card-header\"><span>s2</span><img class=\"guoqi\" title=\"c2\"></div>"
                            "<div class=\"layui-card-body layuiadmin-card-list\"><p id=\"n2\"><a href=\"l2\">x</a></p>";

    QTest::newRow("unclosed tags") << sound
            + "<div class=\"layui-card-header\"><span>s2<table><tr><td><p id=\"n2\"<a "
              "href=l2><img class=\"guoqi\" title=\"c2\"<div"
                                   << QByteArray();
    // 50,000 pairs of div and span give 100,000 levels. A tree walk that calls itself once per
    // level could run out of stack here.
    QTest::newRow("100,000 nested elements")
        << sound + QByteArray("<div><span>").repeated(50000) + card << QByteArray();
    // The length is given because the text contains NUL bytes, and QByteArray would otherwise stop
    // at the first. 35 is the 34 characters plus the literal's own closing NUL.
    QTest::newRow("NUL bytes") << sound + QByteArray("<p>\0a\0</p><span title=\"\0\">\0</span>", 35) + card
                               << QByteArray();
    // C3 lacks its continuation byte, FF and FE do not occur in UTF-8, ED A0 80 would be a
    // surrogate, and F4 90 80 80 lies above U+10FFFF.
    QTest::newRow("invalid UTF-8") << sound + "<p>\xC3\x28 \xFF\xFE \xED\xA0\x80 \xF4\x90\x80\x80</p>" + card
                                   << QByteArray();
    // 20 cannot follow the lead byte 81, and the label has to be passed in, as the page itself
    // claims utf-8.
    QTest::newRow("invalid GBK") << sound + "<p>\x81\x20 \xFF\xFF \x80</p>" + card << QByteArray("GBK");
    QTest::newRow("charset nobody knows") << sound + card << QByteArray("x-unknown");
    QTest::newRow("markup in scripts and comments") << sound
            + "<script>document.write('<div class=\"layui-card-body layuiadmin-card-list\"><p id=\"s\">')"
              "</script><!-- <img class=\"guoqi\" title=\"c\"> --><style>p{}</style>"
            + card << QByteArray();
    QTest::newRow("byte order mark before the page") << QByteArray("\xEF\xBB\xBF") + sound << QByteArray();
}

void ExtractTest::hostilePages()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, charset);
    const Extracted<NumberEntry> result = parseListing(body, charset);
    QVERIFY2(result.ok(), qPrintable(result.outcome.reason));
    // Whatever the rest of the page does, the sound card before it comes out whole.
    QVERIFY(!result.entries.isEmpty());
    // The expected card comes first in the page, so damage further on must neither remove it nor
    // put another entry before it.
    QCOMPARE(describe(result.entries).first(), QStringLiteral("N|L|ok|C"));
    // A null QString is not the same as an empty one: an id may be empty, but an entry without a
    // number must not come out.
    for (const NumberEntry &e : result.entries)
        QVERIFY(!e.手机号.isNull());
}

void ExtractTest::decodingTraps_data()
{
    QTest::addColumn<bool>("messages");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("charset"); // as the response declared it
    QTest::addColumn<QString>("middle");     // what the trap reads as, a pattern
    QTest::addColumn<bool>("endsCut");       // the text ends in U+FFFD for a character cut off

    // A replacement character has to come first. Spaces, parentheses and further replacements may
    // follow, because the traps contain 20 and 28, which are plain ASCII and may survive after a
    // bad lead byte.
    const QString replaced = QStringLiteral("\\x{FFFD}[\\x{FFFD} (]*");
    // What long <head>s hold before their <meta>: more than the prescan reads.
    const QString longHead = QStringLiteral("<meta name=\"keywords\" content=\"%1\"><script>var a = '%2';</script>")
                                 .arg(QString(600, QLatin1Char('k')), QString(600, QLatin1Char('s')));
    // One whole character, E9 AB 94, and then the first two of its three bytes, so the body ends
    // in the middle of a character.
    const QByteArray cutUtf8 = QByteArray("<p>\xE9\xAB\x94\xE9\xAB");
    // The same traps are set in a listing and in a message page, because both parsers have to
    // decode alike.
    for (const bool messages : {false, true}) {
        const char *kind = messages ? "message page" : "listing page";
        // Returns the row by reference, so the values streamed after it land in that row. The
        // messages column is filled here, so the rows below go on with the body.
        auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", kind, name) << messages; };
        row("undecodable bytes under a declared gbk")
            << trappedPage(messages, "GBK", "\x81\x20\xFF") << QByteArray("gbk") << replaced << false;
        row("undecodable bytes under a declared big5")
            << trappedPage(messages, "Big5", "\x80\xFF") << QByteArray("big5") << replaced << false;
        row("undecodable bytes under a declared utf-8")
            << trappedPage(messages, "UTF-8", "\xC3\x28\xFF") << QByteArray("utf-8") << replaced << false;
        // The second byte, 77, is below the range that GB2312 uses, so the character appears only
        // if the label gb2312 is read as the larger GBK.
        row("gb2312 label on a GBK-only character")
            << trappedPage(messages, "GBK", "\xF3\x77") << QByteArray("gb2312") << QStringLiteral("體") << false;
        // The stray E5 makes the page invalid as UTF-8. That one byte must become a replacement
        // character and must not turn the guess for the whole page to another encoding.
        row("no label anywhere, one stray byte in UTF-8")
            << trappedPage(messages, "UTF-8", "\xE5") << QByteArray() << replaced << false;
        row("label in <meta charset> only") << trappedPage(messages, "GBK", "\xF3\x77", "<meta charset=\"gbk\">")
                                            << QByteArray() << QStringLiteral("體") << false;
        row("label in <meta http-equiv> only") << trappedPage(
            messages, "GBK", "\xF3\x77", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">")
                                               << QByteArray() << QStringLiteral("體") << false;
        // Built with a count and a fill byte, since a literal with a NUL would end up as an empty
        // array. The NUL has to read as a replacement character, not vanish or end the text.
        row("NUL") << trappedPage(messages, "UTF-8", QByteArray(1, '\0')) << QByteArray("utf-8") << replaced << false;
        // The bytes are UTF-8 and the label says gbk, so the expected character comes out only if
        // the mark wins.
        row("UTF-8 byte order mark beats a gbk header")
            << QByteArray("\xEF\xBB\xBF") + trappedPage(messages, "UTF-8", "\xE9\xAB\x94") << QByteArray("gbk")
            << QStringLiteral("體") << false;
        // Neither the header's label nor the meta's is known, so both are passed over.
        row("unknown labels fall back to UTF-8")
            << trappedPage(messages, "UTF-8", "\xE9\xAB\x94", "<meta charset=\"x-nobody\">") << QByteArray("x-unknown")
            << QStringLiteral("體") << false;
        // The filler alone is over 1200 bytes, so the label lies beyond the 1024 bytes that the
        // prescan reads and has to be found in a later step.
        row("gbk <meta> after a long <head>")
            << trappedPage(messages, "GBK", "\xF3\x77", longHead + "<meta charset=\"gbk\">") << QByteArray()
            << QStringLiteral("體") << false;
        row("big5 <meta http-equiv> after a long <head>")
            << trappedPage(messages, "Big5", "\xC5\xE9",
                           longHead + "<meta http-equiv=\"content-type\" content=\"text/html; charset=big5\">")
            << QByteArray() << QStringLiteral("體") << false;
        row("gbk <meta> in the body") << trappedPage(messages, "GBK", "\xF3\x77", QString(), "<meta charset=\"gbk\">")
                                      << QByteArray() << QStringLiteral("體") << false;
        // The meta would turn the text into Big5. Finding one late must not start a second
        // decoding when the response has already settled the charset.
        row("a late <meta> loses to the response's charset")
            << trappedPage(messages, "GBK", "\xF3\x77", longHead + "<meta charset=\"big5\">") << QByteArray("gbk")
            << QStringLiteral("體") << false;
        // With no label at all the encoding has to be guessed from the bytes; the next row asks
        // the same for Big5.
        row("gbk page that declares nothing")
            << trappedPage(messages, "GBK", "\xF3\x77") << QByteArray() << QStringLiteral("體") << false;
        row("big5 page that declares nothing")
            << trappedPage(messages, "Big5", "\xC5\xE9") << QByteArray() << QStringLiteral("體") << false;
        row("utf-8 body cut inside a character") << trappedPage(messages, "UTF-8", "\xE9\xAB\x94") + cutUtf8
                                                 << QByteArray("utf-8") << QStringLiteral("體") << true;
        // F3 is the first half of a two-byte character with nothing after it. The cut must show as
        // a replacement character at the end and leave the cards before it untouched.
        row("gbk body cut inside a character") << trappedPage(messages, "GBK", "\xF3\x77") + "<p>\xF3"
                                               << QByteArray("gbk") << QStringLiteral("體") << true;
        row("big5 body cut inside a character, <meta> only")
            << trappedPage(messages, "Big5", "\xC5\xE9", "<meta charset=\"big5\">") + "<p>\xC5" << QByteArray()
            << QStringLiteral("體") << true;
        row("utf-8 body cut inside a character, nothing declared")
            << trappedPage(messages, "UTF-8", "\xE9\xAB\x94") + cutUtf8 << QByteArray() << QStringLiteral("體") << true;
    }
}

void ExtractTest::decodingTraps()
{
    QFETCH(bool, messages);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, charset);
    QFETCH(QString, middle);
    QFETCH(bool, endsCut);
    // Looks at the decoded text itself, since the cut lies behind the last card or row and would
    // not show in the entries.
    QCOMPARE(decodePage(body, charset).text.endsWith(QChar::ReplacementCharacter), endsCut);
    // Every card and message before and after the trap comes through whole.
    QStringList got;
    bool ok = false;
    if (messages) {
        const Extracted<MessageEntry> result = parseMessages(body, charset);
        ok = result.ok();
        got = describe(result.entries);
    } else {
        const Extracted<NumberEntry> result = parseListing(body, charset);
        ok = result.ok();
        got = describe(result.entries);
    }
    QVERIFY(ok);
    // Three entries are needed before got[0] to got[2] can be read; a failed comparison leaves the
    // test here.
    QCOMPARE(got.size(), 3);
    // Anchored on the characters on either side of the trap, so a decoder that swallows a
    // neighbour along with the bad bytes fails.
    const QRegularExpression trapped(QStringLiteral("^繁(%1)忙$").arg(middle));
    if (messages) {
        QCOMPARE(got[0], kFirstMessage + "|10:01");
        const QStringList second = got[1].split(QLatin1Char('|'));
        QVERIFY2(trapped.match(second[0]).hasMatch(), qPrintable(second[0]));
        QCOMPARE(second[1], QStringLiteral("10:02"));
        QCOMPARE(got[2], kThirdMessage + "|10:03");
    } else {
        QCOMPARE(got[0], QStringLiteral("+8613000000001|/m/+8613000000001|在線|中國"));
        const QStringList second = got[1].split(QLatin1Char('|'));
        QCOMPARE(second[0], QStringLiteral("+16135550123"));
        // Index 2 is the status in number|link|status|country, the field that holds the trap.
        QVERIFY2(trapped.match(second[2]).hasMatch(), qPrintable(second[2]));
        QCOMPARE(second[3], QStringLiteral("加拿大"));
        QCOMPARE(got[2], QStringLiteral("+447700900123|/m/+447700900123|新號|英國"));
    }
}

void ExtractTest::prescanMetaCharset_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("label");
    QTest::newRow("meta charset") << QByteArray("<meta charset=\"gbk\">") << QByteArray("gbk");
    QTest::newRow("upper case, spaces round the value") << QByteArray("<META CHARSET = ' GBK '>") << QByteArray("gbk");
    // An unquoted value runs up to white space or the closing bracket, so the slash belongs to the
    // label.
    QTest::newRow("unquoted, self-closed") << QByteArray("<meta charset=big5/>") << QByteArray("big5/");
    QTest::newRow("http-equiv with content")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">")
        << QByteArray("gb2312");
    QTest::newRow("content before http-equiv")
        << QByteArray("<meta content=\"text/html;charset=big5\" http-equiv=content-type>") << QByteArray("big5");
    // The http-equiv form needs both attributes, in either order; one alone yields no label, as
    // this row and the next show.
    QTest::newRow("http-equiv without content") << QByteArray("<meta http-equiv=\"Content-Type\">") << QByteArray();
    QTest::newRow("content without http-equiv")
        << QByteArray("<meta content=\"text/html; charset=gbk\">") << QByteArray();
    // A repeated attribute is ignored, so big5 must not replace gbk.
    QTest::newRow("duplicate charset: the first counts")
        << QByteArray("<meta charset=\"gbk\" charset=\"big5\">") << QByteArray("gbk");
    QTest::newRow("duplicate content: the first counts")
        << QByteArray("<meta http-equiv=content-type content=\"charset=big5\" content=\"charset=gbk\">")
        << QByteArray("big5");
    QTest::newRow("charset beats a later content")
        << QByteArray("<meta charset=gbk http-equiv=content-type content=\"charset=big5\">") << QByteArray("gbk");
    QTest::newRow("inside a comment") << QByteArray("<!-- <meta charset=\"gbk\"> -->") << QByteArray();
    // The two dashes both open and close this comment, so it is already over and the meta after it
    // counts.
    QTest::newRow("after a comment that shares its dashes")
        << QByteArray("<!--><meta charset=\"gbk\">") << QByteArray("gbk");
    // A quoted attribute value is skipped as a whole; what looks like a tag inside it is plain
    // text.
    QTest::newRow("inside another tag's attribute")
        << QByteArray("<a title=\"<meta charset=gbk>\">x</a>") << QByteArray();
    // The tag name has to end right after "meta", so a longer name that begins the same way is no
    // match.
    QTest::newRow("not a meta tag") << QByteArray("<metadata charset=gbk>") << QByteArray();
    // An unknown label does not end the scan; it goes on to the next meta.
    QTest::newRow("unknown label, then a known one")
        << QByteArray("<meta charset=\"x-nobody\"><meta charset=\"big5\">") << QByteArray("big5");
    // A label that could be read byte by byte as ASCII cannot stand in a UTF-16 page, so the scan
    // answers utf-8 instead.
    QTest::newRow("utf-16 means utf-8") << QByteArray("<meta charset=\"utf-16\">") << QByteArray("utf-8");
    QTest::newRow("utf-16be means utf-8") << QByteArray("<meta charset=\"UTF-16BE\">") << QByteArray("utf-8");
    QTest::newRow("x-user-defined means windows-1252")
        << QByteArray("<meta charset=\"x-user-defined\">") << QByteArray("windows-1252");
    const QByteArray meta = "<meta charset=\"gbk\">";
    // 6 is the length of the <head> that the test puts in front. With the 20 bytes of the meta
    // that leaves 998 spaces, and the closing bracket is byte 1024.
    QTest::newRow("ends at byte 1024") << QByteArray(1024 - 6 - meta.size(), ' ') + meta << QByteArray("gbk");
    // Three more spaces push the last three bytes out of the window, which now ends after "gb". A
    // tag cut off like that yields no label.
    QTest::newRow("straddles byte 1024") << QByteArray(1024 - 6 - meta.size() + 3, ' ') + meta << QByteArray();
    QTest::newRow("past byte 1024") << QByteArray(1100, ' ') + meta << QByteArray();
}

void ExtractTest::prescanMetaCharset()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, label);
    // The leading colons call the free function; without them the name would mean this class's own
    // test slot.
    QCOMPARE(::prescanMetaCharset("<head>" + head + "</head><body>x</body>"), label);
}

void ExtractTest::codecForLabel_data()
{
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("codec"); // the codec's name; empty for none
    // gbk and gb2312 both give GB18030, which contains their characters, so a page labelled too
    // narrowly loses nothing.
    QTest::newRow("gbk") << QByteArray("gbk") << QByteArray("GB18030");
    QTest::newRow("gb2312, spaced and upper case") << QByteArray(" GB2312 ") << QByteArray("GB18030");
    QTest::newRow("big5") << QByteArray("big5") << QByteArray("Big5-HKSCS");
    // Both this label and us-ascii give windows-1252, so bytes from 80 to 9F read as printable
    // characters where that codec has them.
    QTest::newRow("iso-8859-1") << QByteArray("iso-8859-1") << QByteArray("windows-1252");
    QTest::newRow("ascii") << QByteArray("us-ascii") << QByteArray("windows-1252");
    // Unlike the prescan, the lookup does not turn utf-16 into utf-8: it takes the label at its
    // word and picks little endian if no byte order is named.
    QTest::newRow("utf-16") << QByteArray("utf-16") << QByteArray("UTF-16LE");
    QTest::newRow("utf-16be") << QByteArray("utf-16be") << QByteArray("UTF-16BE");
    QTest::newRow("x-user-defined") << QByteArray("x-user-defined") << QByteArray("x-user-defined");
    QTest::newRow("utf8") << QByteArray("utf8") << QByteArray("UTF-8");
    QTest::newRow("unknown") << QByteArray("x-nobody") << QByteArray();
    QTest::newRow("empty") << QByteArray("  ") << QByteArray();
}

void ExtractTest::codecForLabel()
{
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, codec);
    QTextCodec *found = ::codecForLabel(label);
    // An unknown label gives a null pointer, which is compared as an empty name.
    QCOMPARE(found ? found->name() : QByteArray(), codec);
    // ASCII stays as it is and the upper half moves to the private use area: 80 becomes U+F780 and
    // FF becomes U+F7FF. The name check above has already ruled out a null pointer.
    if (codec == "x-user-defined")
        QCOMPARE(found->toUnicode("a\x80\xFF"), QString::fromUtf16(u"a\uF780\uF7FF"));
}

void ExtractTest::messages_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("expected");

    QStringList all25;
    // %1 occurs twice and a single arg() fills both, padded to two digits: for i = 3 the text ends
    // in 03 and the time reads 10:03:00.
    for (int i = 1; i <= 25; ++i)
        all25 << QStringLiteral("短信 %1|2026-12-15 10:%1:00").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("all 25 in order, no limit here") << "messages-25.html" << all25;
    // Text and time have to be taken from the same row. Collected as two separate lists, one
    // skipped text would shift the later times by one. A br becomes a line break.
    QTest::newRow("a link-only text and a text broken by br stay beside their times")
        << "messages-shifted.html" << QStringList{"first|t1", "link only|t2", "line one\nline two|t3", "last|t4"};
    QTest::newRow("rows without a tbody") << "messages-no-tbody.html" << QStringList{"would be a message|t1"};
    // Three entries come out of the ragged table. A message without a time cell is kept with an
    // empty time, and white space around a time is not trimmed.
    QTest::newRow("header row, missing time cell, one-cell row, text in child elements")
        << "messages-ragged.html"
        << QStringList{"no time cell|", "您的验证码是 482913，\n五分钟内有效| 2026-12-15 10:00 ", "after|t4"};
    QTest::newRow("empty tbody") << "messages-none.html" << QStringList();
}

void ExtractTest::messages()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, expected);
    const Extracted<MessageEntry> result = parseMessages(readFixture(fixture));
    QVERIFY2(result.ok(), qPrintable(result.outcome.reason));
    QCOMPARE(describe(result.entries), expected);
}

void ExtractTest::pageOutcome_data()
{
    QTest::addColumn<bool>("listing"); // else a message page
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("error"); // a SiteError
    QTest::addColumn<QString>("why");

    const QByteArray redesign
        = "<html><head><title>Free numbers</title></head><body><ul class=\"numbers\">"
          "<li><a href=\"/message/+12025550123.html\">+1 202 555 0123</a></li></ul></body></html>";
    const QByteArray check = "<!DOCTYPE html><html><head><title>Just a moment...</title></head><body>"
                             "<div id=\"challenge\"><noscript>Enable JavaScript</noscript></div></body></html>";
    const QByteArray maintenance = "<html><body><h1>网站维护中</h1><p>请稍后再来</p></body></html>";
    const QByteArray siteEmpty = "<html><head><title>免费接收短信</title></head><body><div class=\"layui-fluid\">"
                                 "<div class=\"layui-card layui-card-notice\"><div class=\"layui-card-header notice\">"
                                 "<span>公告</span></div></div><div id=\"page\" class=\"layui-laypage\"></div></div>"
                                 "</body></html>";
    const int layout = int(SiteError::Layout);
    const int none = int(SiteError::None);
    const QString notRead = QStringLiteral("页面布局不是本程序能读的");
    QTest::newRow("listing: a redesign, links to message pages but no card")
        << true << redesign << layout << notRead + QStringLiteral("：有短信页的链接");
    QTest::newRow("listing: a check page") << true << check << layout << QStringLiteral("Just a moment...");
    QTest::newRow("listing: a bare maintenance page")
        << true << maintenance << layout << QStringLiteral("不是网站的号码列表");
    QTest::newRow("listing: an empty body") << true << QByteArray() << int(SiteError::NotAPage) << "empty body";
    QTest::newRow("listing: the site's page with no number today") << true << siteEmpty << none << "";
    QTest::newRow("listing: the site's error page") << true << readFixture("error-404.html") << none << "";
    // The site's frame without any card: its header, navigation and footer,
    // or any one of them left.
    const QByteArray frame = "<html><head><title>免费接收短信</title></head><body class=\"layui-layout-body\">"
                             "<div class=\"layui-header\"><ul class=\"layui-nav\"><li class=\"layui-nav-item\">"
                             "<a href=\"/dl/0.html\">免费号码</a></li></ul></div><div class=\"layui-fluid\"></div>"
                             "<div class=\"layui-footer\">© 2026</div></body></html>";
    QTest::newRow("listing: the site's frame, no card at all") << true << frame << none << "";
    QTest::newRow("listing: only the navigation to the listing pages")
        << true
        << QByteArray("<html><body><ul><li><a href=\"https://example.org/dl/0.html\">免费号码</a></li></ul>"
                      "<p>今天没有号码</p></body></html>")
        << none << "";
    QTest::newRow("listing: only the footer")
        << true << QByteArray("<html><body><div class=\"footer layui-footer\">© 2026</div></body></html>") << none
        << "";
    QTest::newRow("listing: a maintenance page with a footer of another framework")
        << true << QByteArray("<html><body><h1>Maintenance</h1><div class=\"layui-footer-x\">x</div></body></html>")
        << layout << QStringLiteral("不是网站的号码列表");
    QTest::newRow("messages: a redesign without the table")
        << false << redesign << layout << QStringLiteral("没有短信表格");
    QTest::newRow("messages: a check page") << false << check << layout << notRead;
    QTest::newRow("messages: a bare maintenance page") << false << maintenance << layout << notRead;
    QTest::newRow("messages: an empty body") << false << QByteArray() << int(SiteError::NotAPage) << "empty body";
    QTest::newRow("messages: the site's page with no message today")
        << false << readFixture("messages-none.html") << none << "";
    QTest::newRow("messages: the site's listing is no message page") << false << siteEmpty << layout << notRead;
}

void ExtractTest::pageOutcome()
{
    QFETCH(bool, listing);
    QFETCH(QByteArray, body);
    QFETCH(int, error);
    QFETCH(QString, why);
    const SiteOutcome outcome = listing ? parseListing(body).outcome : parseMessages(body).outcome;
    QCOMPARE(int(outcome.error), error);
    // The reason only has to contain the expected part, so the wording around it may change.
    QVERIFY2(outcome.reason.contains(why), qPrintable(outcome.reason));
}

void ExtractTest::traceLineEscapesControls_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << QStringList{"+8613000000001", "在线", "中国"}
                           << QStringLiteral("接收的数据 +8613000000001 在线 中国\n");
    // The line break inside the value is written out as \x0a, so a value cannot start what looks
    // like a new trace line. The one real line break is the last character.
    QTest::newRow("forged line") << QStringList{"1\n接收的数据 x"} << QStringLiteral("接收的数据 1\\x0a接收的数据 x\n");
    // Escape, bell and carriage return are written out, so a printed trace cannot change the
    // terminal's title or overwrite its own line.
    QTest::newRow("terminal escape and carriage return")
        << QStringList{"\x1b]0;t\x07\r"} << QStringLiteral("接收的数据 \\x1b]0;t\\x07\\x0d\n");
    // The escape takes as many digits as the code needs: two for 9b, four for 2028, which is no
    // control character but does break lines.
    QTest::newRow("C1 control and line separator")
        << QStringList{QString(QChar(0x9b)) + QChar(0x2028)} << QStringLiteral("接收的数据 \\x9b\\x2028\n");
}

void ExtractTest::traceLineEscapesControls()
{
    QFETCH(QStringList, values);
    QFETCH(QString, line);
    // The label comes first, then the values separated by single spaces, then the line break.
    QCOMPARE(traceLine(QStringLiteral("接收的数据"), values), line);
}

SITE_TEST_GUILESS_MAIN(ExtractTest)
#include "tst_extract.moc"
