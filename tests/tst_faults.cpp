#include "messagereader.h"
#include "modalcatcher.h"
#include "numbersite.h"
#include "numberwindow.h"
#include "pageclient.h"
#include "siterequests.h"
#include "sitetest.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QtTest>

namespace {

// Added to the table by hand in whatTheUserSees, so it does not have to be in the site's listing;
// the fault is set on the message page path built from it.
const QString kNumber = QStringLiteral("+8613000000001");

// Starts a new peak-memory measurement for this process.
bool resetPeakMemory()
{
    // On Linux, writing 5 to this file sets the process's VmHWM back to its current resident size.
    // QFile buffers the byte and passes it on when clear goes out of scope, so the reset is done
    // when the function returns.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

class FaultsTest : public SiteTest
{
    Q_OBJECT
public:
    // movedPagesAreFollowed depends on the three cards: it checks for exactly three entries and
    // then reads the one at index 2.
    FaultsTest()
        : SiteTest(QStringList{"--pages", "1", "--cards", "3"})
    {
    }

private slots:
    void oversizedBodyFailsNearTheCap_data();
    void oversizedBodyFailsNearTheCap();
    void whatTheUserSees_data();
    void whatTheUserSees();
    void movedPagesAreFollowed();
};

void FaultsTest::oversizedBodyFailsNearTheCap_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("arg");
    // 40 MiB is 41943040 bytes, 8 MiB over the 32 MiB cap, and the gzip row's 64 MiB is twice the
    // cap. The number goes to the site as decimal text, because a fault's argument is a byte
    // array.
    const QByteArray past = QByteArray::number(40 * 1024 * 1024);
    QTest::newRow("declared length past the cap") << Fault::Huge << past;
    QTest::newRow("no length, body runs past the cap") << Fault::HugeNoLength << past;
    QTest::newRow("gzip bomb expanding past the cap") << Fault::GzipBomb << QByteArray::number(64 * 1024 * 1024);
}

void FaultsTest::oversizedBodyFailsNearTheCap()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, arg);
    site->setFault("/dl/0.html", fault, arg);
    SiteConfig config = site->config();
    config.limits = RequestLimits(); // the real 32 MiB cap
    config.limits.stall = std::chrono::milliseconds(5000);
    // The baseline is the resident size now, not the old peak: memory that is already in use must
    // not count as growth.
    const double before = procStatusKiB("VmRSS:");
    // Without the reset, VmHWM could still hold the peak of an earlier row, and this row would be
    // blamed for it.
    QVERIFY(resetPeakMemory());
    {
        PageClient client(config);
        const Extracted<NumberEntry> page = get_listing(client, listingPageUrl(site->baseUrl(), 0));
        // A cut-off body must come back as a failure with a reason, not as a page with fewer
        // entries.
        QVERIFY(!page.ok());
        QVERIFY(!page.outcome.reason.isEmpty());
    }
#ifdef MEMORY_FIGURES_UNRELIABLE
    // QSKIP leaves the function, so such builds still check the failure above but not the figures
    // below.
    QSKIP("sanitizer builds hold freed memory back; the figures mean nothing here");
#endif
    // VmHWM is a peak, so it does not matter that the client is already destroyed. The values are
    // in KiB: from 50000 before to 90960 at the peak is 40960 KiB, or 40.0 MiB.
    const double grownMiB = (procStatusKiB("VmHWM:") - before) / 1024.0;
    qInfo("peak memory grew by %.1f MiB", grownMiB);
    // The limit is 44 MiB: one body up to the cap and 12 MiB for everything else. Holding two full
    // copies, 64 MiB, would fail.
    QVERIFY2(grownMiB < 32 + 12, qPrintable(QString::number(grownMiB)));
}

void FaultsTest::whatTheUserSees_data()
{
    QTest::addColumn<bool>("refused"); // nothing listens at the site's address
    QTest::addColumn<QString>("cert"); // served certificate; empty: the good one
    QTest::addColumn<Fault>("fault");  // on both the listing and the message page
    QTest::addColumn<QByteArray>("arg");
    QTest::addColumn<bool>("fails");  // the collection; the reading too, but for a 404
    QTest::addColumn<QString>("why"); // in the failure box's details, beside the page's address

    const QByteArray none;
    QTest::newRow("connection refused") << true << "" << Fault::None << none << true << "";
    QTest::newRow("certificate of an unknown CA") << false << "otherca-server" << Fault::None << none << true << "";
    QTest::newRow("certificate for another host") << false << "wronghost" << Fault::None << none << true << "";
    QTest::newRow("expired certificate") << false << "expired" << Fault::None << none << true << "";
    QTest::newRow("reset before the headers") << false << "" << Fault::Reset << none << true << "";
    QTest::newRow("reset in the body") << false << "" << Fault::ResetBody << none << true << "";
    QTest::newRow("hang before the headers") << false << "" << Fault::Hang << none << true << "no data for";
    QTest::newRow("stall in the body") << false << "" << Fault::StallBody << none << true << "no data for";
    QTest::newRow("empty 200 body") << false << "" << Fault::Empty << none << true << "empty body";
    // The first listing page not found: no site at this address.
    QTest::newRow("HTTP 404 page") << false << "" << Fault::Status << QByteArray("404") << true
                                   << "网站没有第一页号码列表：HTTP 404 Not Found";
    QTest::newRow("HTTP 403 page") << false << "" << Fault::Status << QByteArray("403") << true << "HTTP 403 Forbidden";
    QTest::newRow("HTTP 429 page") << false << "" << Fault::Status << QByteArray("429") << true
                                   << "HTTP 429 Too Many Requests (Retry-After: 120)";
    QTest::newRow("HTTP 500 page") << false << "" << Fault::Status << QByteArray("500") << true
                                   << "HTTP 500 Internal Server Error";
    QTest::newRow("HTTP 503 page") << false << "" << Fault::Status << QByteArray("503") << true
                                   << "HTTP 503 Service Unavailable (Retry-After: 120)";
    // Pages that answer but are not the site's, served for the listing and the message page alike.
    const QString notRead = QStringLiteral("页面布局不是本程序能读的");
    QTest::newRow("a redesigned site")
        << false << "" << Fault::Body
        << QByteArray(
               "<html><body><ul class=\"numbers\"><li><a href=\"/message/+1.html\">+1</a></li></ul></body></html>")
               .toHex()
        << true << notRead;
    QTest::newRow("a check page in front of the site")
        << false << "" << Fault::Body
        << QByteArray("<html><head><title>Just a moment...</title></head><body><div id=\"cf\"></div></body></html>")
               .toHex()
        << true << notRead;
    QTest::newRow("a bare maintenance page")
        << false << "" << Fault::Body
        << QStringLiteral("<html><body><h1>网站维护中</h1></body></html>").toUtf8().toHex() << true << notRead;
    QTest::newRow("the site's own pages with nothing on them today")
        << false << "" << Fault::Body
        << QByteArray("<html><body><div class=\"layui-card\"><table class=\"layui-table\"><tbody></tbody></table>"
                      "</div></body></html>")
               .toHex()
        << false << "";
    QTest::newRow("redirect to a host that refuses")
        << false << "" << Fault::Redirect << "https://127.0.0.1:" + QByteArray::number(unusedPort()) + "/x" << true
        << "";
    QTest::newRow("redirect to plain http")
        << false << "" << Fault::Redirect << "http://127.0.0.1:" + QByteArray::number(unusedPort()) + "/x" << true
        << "";
}

void FaultsTest::whatTheUserSees()
{
    QFETCH(bool, refused);
    QFETCH(QString, cert);
    QFETCH(Fault, fault);
    QFETCH(QByteArray, arg);
    QFETCH(bool, fails);
    QFETCH(QString, why);
    // A message page not found is a number the site no longer lists: no messages.
    const bool readFails = fails && !(fault == Fault::Status && arg == "404");

    std::unique_ptr<SampleSite> own;
    SiteConfig config = site->config();
    if (refused) {
        config.baseUrl = "https://127.0.0.1:" + QByteArray::number(unusedPort());
    } else if (!cert.isEmpty()) {
        own = std::make_unique<SampleSite>(QStringList{"--pages", "1", "--cards", "3", "--cert", cert});
        QVERIFY(own->isRunning());
        config.baseUrl = own->baseUrl();
    } else {
        site->setFault("/dl/0.html", fault, arg);
        site->setFault(messagePageUrl("", kNumber), fault, arg);
    }

    WindowFixture w(config);
    QList<int> readerRows;
    ModalCatcher catcher([&](QWidget *m) {
        if (auto *reader = qobject_cast<MessageReader *>(m)) {
            int filled = 0;
            for (int r = 0; r < reader->table()->rowCount(); ++r)
                filled += reader->table()->item(r, 0) ? 1 : 0;
            readerRows << reader->table()->rowCount() << filled;
        }
    });

    // Gathering by the button: the one page is either a failure or gives nothing.
    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, 30000);
    QCOMPARE(catcher.seen[0].title, QStringLiteral("提示"));
    QCOMPARE(catcher.seen[0].text, fails ? QStringLiteral("获取手机号码失败!") : QStringLiteral("所有数据采集完毕!"));
    QVERIFY2(catcher.seen[0].buttons.contains(QStringLiteral("确定")), qPrintable(catcher.seen[0].buttons.join('|')));
    // A failure names the page and what happened in the box's details.
    if (fails) {
        QVERIFY2(catcher.seen[0].details.startsWith(QString::fromUtf8(config.baseUrl + "/dl/0.html: ")),
                 qPrintable(catcher.seen[0].details));
        QVERIFY2(catcher.seen[0].details.contains(why), qPrintable(catcher.seen[0].details));
        QVERIFY(catcher.seen[0].details.size() > config.baseUrl.size() + 13);
        // Qt's own captions in Chinese too.
        QVERIFY2(catcher.seen[0].buttons.contains(QStringLiteral("显示详情...")),
                 qPrintable(catcher.seen[0].buttons.join('|')));
    } else {
        QVERIFY(catcher.seen[0].details.isEmpty());
    }
    QCOMPARE(w.tableWidget->rowCount(), 0);
    QTRY_VERIFY(w.butadd->isEnabled());

    // Reading a number's messages: the failure box, or a reader with nothing in it.
    w->addItem(NumberEntry{kNumber, QString(), QStringLiteral("在线"), QStringLiteral("中国")});
    w.tableWidget->selectRow(0);
    w->phone_read();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 2, kSiteWaitMs);
    if (readFails) {
        QCOMPARE(catcher.seen[1].text, QStringLiteral("获取短信失败!"));
        QVERIFY2(catcher.seen[1].details.startsWith(QString::fromUtf8(messagePageUrl(config.baseUrl, kNumber) + ": ")),
                 qPrintable(catcher.seen[1].details));
        QVERIFY2(catcher.seen[1].details.contains(why), qPrintable(catcher.seen[1].details));
        QVERIFY(readerRows.isEmpty());
        // A page not read here is kept for a report, where the details say.
        for (const auto &box : {catcher.seen[0], catcher.seen[1]}) {
            const int at = box.details.indexOf(QStringLiteral("页面已保存到 "));
            if (why == QStringLiteral("页面布局不是本程序能读的"))
                QVERIFY2(at > 0, qPrintable(box.details));
            if (at < 0)
                continue;
            QFile kept(QDir::fromNativeSeparators(box.details.mid(at + 7).trimmed()));
            QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(kept.fileName()));
            QCOMPARE(kept.readAll(), QByteArray::fromHex(arg));
        }
    } else {
        QCOMPARE(catcher.seen[1].title, QStringLiteral("阅读短信"));
        QCOMPARE(readerRows, (QList<int>{20, 0}));
    }
}

void FaultsTest::movedPagesAreFollowed()
{
    PageClient reference(site->config());
    // Read before the faults are set: these entries, from the pages at their usual addresses, are
    // what the window must show after following the redirects.
    const QList<NumberEntry> page0 = get_listing(reference, listingPageUrl(site->baseUrl(), 0)).entries;
    QCOMPARE(page0.size(), 3);
    const QString number = page0[2].手机号;
    const QList<MessageEntry> messages = get_content(reference, messagePageUrl(site->baseUrl(), number)).entries;
    // With no messages the comparison at the end would pass without checking anything.
    QVERIFY(!messages.isEmpty());
    site->setFault("/dl/0.html", Fault::Moved, "/moved/dl/0.html");
    const QByteArray messagePath = messagePageUrl("", number);
    site->setFault(messagePath, Fault::Moved, "/moved" + messagePath);

    WindowFixture w(site->config());
    QList<QStringList> readerTexts;
    ModalCatcher catcher([&](QWidget *m) {
        // The texts are copied while the reader is open. Items are used without a null check, so
        // the reader must have filled at least as many rows as the reference has messages.
        if (auto *reader = qobject_cast<MessageReader *>(m))
            for (int r = 0; r < messages.size(); ++r)
                readerTexts << QStringList{reader->table()->item(r, 1)->text(), reader->table()->item(r, 2)->text()};
    });
    w.butadd->click();
    // The whole list is compared, so an extra failure box would fail here too.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.texts(), QStringList{"所有数据采集完毕!"}, kSiteWaitMs);
    QStringList numbers;
    for (const NumberEntry &e : page0)
        numbers << e.手机号;
    QCOMPARE(w.column(1), numbers);

    // Row 2 is page0[2], the number whose message page was moved; the column check above has
    // proved the order.
    w.tableWidget->selectRow(2);
    w->phone_read();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 2, kSiteWaitMs);
    QCOMPARE(catcher.seen[1].title, QStringLiteral("阅读短信"));
    QCOMPARE(readerTexts.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QCOMPARE(readerTexts[i], (QStringList{messages[i].内容, messages[i].时间}));
}

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included below it.
SITE_TEST_MAIN(FaultsTest)
#include "tst_faults.moc"
