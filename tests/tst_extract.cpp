#include "extract.h"
#include "sitetest.h"
#include "trace.h"

#include <QtTest>

namespace {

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
    void messages_data();
    void messages();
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
    QTest::newRow("missing country shifts the rest and drops the last")
        << "listing-missing-country.html" << QByteArray() << QStringList{"n1|l1|s1|c1", "n2|l2|s2|c3"};
    QTest::newRow("status split by a child gives two items, no direct text gives none")
        << "listing-split-status.html" << QByteArray()
        << QStringList{"n1|l1|on|c1", "n2|l2|line|c2", "n3|l3|s3|c3", "n4|l4|s4|c4"};
    QTest::newRow("GBK page decoded through its meta charset")
        << "listing-gbk.html" << QByteArray()
        << QStringList{"+8613912345678|/message/+8613912345678.html|在线|中国",
                       "+79161234567|/message/+79161234567.html|繁忙|俄罗斯"};
    QTest::newRow("response charset wins over a wrong meta")
        << "listing-gbk-wrong-meta.html" << QByteArray("GBK")
        << QStringList{"+8613912345678|/message/+8613912345678.html|在线|中国",
                       "+79161234567|/message/+79161234567.html|繁忙|俄罗斯"};
    QTest::newRow("unknown response charset falls back to the meta")
        << "listing-gbk.html" << QByteArray("x-no-such-charset")
        << QStringList{"+8613912345678|/message/+8613912345678.html|在线|中国",
                       "+79161234567|/message/+79161234567.html|繁忙|俄罗斯"};
    QTest::newRow("error page gives no entries") << "error-404.html" << QByteArray() << QStringList();
}

void ExtractTest::listing()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, charset);
    QFETCH(QStringList, expected);
    const Extracted<NumberEntry> result = parseListing(readFixture(fixture), charset);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(describe(result.entries), expected);
}

void ExtractTest::emptyBodyFails_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
}

void ExtractTest::emptyBodyFails()
{
    QFETCH(QByteArray, body);
    const Extracted<NumberEntry> listing = parseListing(body);
    QVERIFY(!listing.ok);
    QVERIFY(listing.entries.isEmpty());
    QVERIFY(!listing.error.isEmpty());
    QVERIFY(!parseMessages(body).ok);
}

void ExtractTest::hostilePages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("charset");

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
    QTest::newRow("100,000 nested elements")
        << sound + QByteArray("<div><span>").repeated(50000) + card << QByteArray();
    QTest::newRow("NUL bytes") << sound + QByteArray("<p>\0a\0</p><span title=\"\0\">\0</span>", 35) + card
                               << QByteArray();
    QTest::newRow("invalid UTF-8") << sound + "<p>\xC3\x28 \xFF\xFE \xED\xA0\x80 \xF4\x90\x80\x80</p>" + card
                                   << QByteArray();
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
    QVERIFY2(result.ok, qPrintable(result.error));
    // Whatever the rest of the page does, the sound card before it comes out whole.
    QVERIFY(!result.entries.isEmpty());
    QCOMPARE(describe(result.entries).first(), QStringLiteral("N|L|ok|C"));
    for (const NumberEntry &e : result.entries)
        QVERIFY(!e.手机号.isNull());
}

void ExtractTest::messages_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("expected");

    QStringList all25;
    for (int i = 1; i <= 25; ++i)
        all25 << QStringLiteral("短信 %1|2026-12-15 10:%1:00").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("all 25 in order, no limit here") << "messages-25.html" << all25;
    QTest::newRow("link-only cell and br shift the texts, last time dropped")
        << "messages-shifted.html" << QStringList{"first|t1", "line one|t2", "line two|t3", "last|t4"};
    QTest::newRow("no tbody in the source, no messages") << "messages-no-tbody.html" << QStringList();
    QTest::newRow("empty tbody") << "messages-none.html" << QStringList();
    QTest::newRow("error page") << "error-404.html" << QStringList();
}

void ExtractTest::messages()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, expected);
    const Extracted<MessageEntry> result = parseMessages(readFixture(fixture));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(describe(result.entries), expected);
}

void ExtractTest::traceLineEscapesControls_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << QStringList{"+8613000000001", "在线", "中国"}
                           << QStringLiteral("接收的数据 +8613000000001 在线 中国\n");
    QTest::newRow("forged line") << QStringList{"1\n接收的数据 x"} << QStringLiteral("接收的数据 1\\x0a接收的数据 x\n");
    QTest::newRow("terminal escape and carriage return")
        << QStringList{"\x1b]0;t\x07\r"} << QStringLiteral("接收的数据 \\x1b]0;t\\x07\\x0d\n");
    QTest::newRow("C1 control and line separator")
        << QStringList{QString(QChar(0x9b)) + QChar(0x2028)} << QStringLiteral("接收的数据 \\x9b\\x2028\n");
}

void ExtractTest::traceLineEscapesControls()
{
    QFETCH(QStringList, values);
    QFETCH(QString, line);
    QCOMPARE(traceLine(QStringLiteral("接收的数据"), values), line);
}

SITE_TEST_GUILESS_MAIN(ExtractTest)
#include "tst_extract.moc"
