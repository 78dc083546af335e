#include "messagereader.h"
#include "modalcatcher.h"
#include "numbersite.h"
#include "numberwindow.h"
#include "pageclient.h"
#include "sitetest.h"
#include "testwindow.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

// What a reader showed when it opened.
struct ReaderView
{
    QString title;
    QSize size;
    bool hasParent = true;
    int rows = 0;
    QStringList headers;
    bool stretched = false;
    QList<QStringList> cells; // rows 0..19, three texts each ("" when empty)
};

static ReaderView look(QWidget *modal)
{
    ReaderView view;
    auto *reader = qobject_cast<MessageReader *>(modal);
    if (!reader)
        return view;
    QTableWidget *t = reader->table();
    view.title = reader->windowTitle();
    view.size = reader->size();
    view.hasParent = reader->parentWidget() != nullptr;
    view.rows = t->rowCount();
    view.stretched = true;
    for (int c = 0; c < t->columnCount(); ++c) {
        view.headers << t->horizontalHeaderItem(c)->text();
        view.stretched = view.stretched && t->horizontalHeader()->sectionResizeMode(c) == QHeaderView::Stretch;
    }
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < 3; ++c)
            row << (t->item(r, c) ? t->item(r, c)->text() : QString());
        view.cells << row;
    }
    return view;
}

class ReaderTest : public SiteTest
{
    Q_OBJECT
public:
    ReaderTest()
        : SiteTest({"--pages", "1", "--cards", "5"})
    {
    }

private slots:
    void initTestCase();
    void showsFirstTwentyWithNumberRepeated_data();
    void showsFirstTwentyWithNumberRepeated();
    void rowButtonReadsItsOwnRow();
    void noSelectionDoesNothing();
    void failedFetchShowsBoxAndNoReader();
    void readsTheNumberShownAtTheClick();
    void secondReadWhileOneIsOnItsWayStartsNothing();

private:
    void fillTable(NumberWindow &w);
    // Holds the message page of page 0's row until openGate(); its path.
    QByteArray holdMessagesOf(int row);
    QList<NumberEntry> page0;
};

void ReaderTest::initTestCase()
{
    PageClient client(site->config());
    page0 = get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries;
    QCOMPARE(page0.size(), 5);
}

void ReaderTest::fillTable(NumberWindow &w)
{
    for (const NumberEntry &e : page0)
        w.addItem(e);
}

QByteArray ReaderTest::holdMessagesOf(int row)
{
    const QByteArray path = messagePageUrl("", page0[row].手机号);
    site->setFault(path, Fault::Gate);
    return path;
}

void ReaderTest::showsFirstTwentyWithNumberRepeated_data()
{
    // The sample site gives its first number 25 messages and its second none.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("onPage");
    QTest::newRow("25 messages") << 0 << 25;
    QTest::newRow("no messages") << 1 << 0;
    QTest::newRow("ordinary") << 3 << -1;
}

void ReaderTest::showsFirstTwentyWithNumberRepeated()
{
    QFETCH(int, row);
    QFETCH(int, onPage);
    PageClient client(site->config());
    const QString number = page0[row].手机号;
    const QList<MessageEntry> messages = get_content(client, messagePageUrl(site->baseUrl(), number)).entries;
    if (onPage >= 0)
        QCOMPARE(messages.size(), onPage);
    site->clear();

    TestWindow w(site->config());
    fillTable(w.window);
    w.tableWidget->selectRow(row);
    QList<ReaderView> views;
    ModalCatcher catcher([&](QWidget *m) { views << look(m); });
    w->phone_read();

    QTRY_COMPARE_WITH_TIMEOUT(views.size(), 1, kSiteWaitMs);
    const ReaderView &v = views[0];
    QCOMPARE(v.title, QStringLiteral("阅读短信"));
    QCOMPARE(v.size, QSize(500, 430));
    QVERIFY(!v.hasParent);
    QCOMPARE(v.rows, 20);
    QCOMPARE(v.headers, (QStringList{"接收号码", "短信内容", "接收时间"}));
    QVERIFY(v.stretched);
    for (int i = 0; i < 20; ++i) {
        const QStringList expected = i < messages.size() ? QStringList{number, messages[i].内容, messages[i].时间}
                                                         : QStringList{QString(), QString(), QString()};
        QCOMPARE(v.cells[i], expected);
    }
    QCOMPARE(site->requestedPaths(), QList<QByteArray>{messagePageUrl("", number)});
}

void ReaderTest::rowButtonReadsItsOwnRow()
{
    TestWindow w(site->config());
    w->show();
    fillTable(w.window);
    w.tableWidget->selectRow(0);
    QList<ReaderView> views;
    ModalCatcher catcher([&](QWidget *m) { views << look(m); });
    auto *button = qobject_cast<QPushButton *>(w.tableWidget->cellWidget(3, 4));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(views.size(), 1, kSiteWaitMs);
    QCOMPARE(views[0].cells[0][0], page0[3].手机号);
    QCOMPARE(w->selectedRow(), 3);
}

void ReaderTest::noSelectionDoesNothing()
{
    TestWindow w(site->config());
    fillTable(w.window);
    ModalCatcher catcher;
    w->phone_read();
    QTest::qWait(100);
    QVERIFY(catcher.seen.isEmpty());
    QVERIFY(site->requestedPaths().isEmpty());
}

void ReaderTest::failedFetchShowsBoxAndNoReader()
{
    site->setFault(messagePageUrl("", page0[2].手机号), Fault::Reset);
    TestWindow w(site->config());
    fillTable(w.window);
    w.tableWidget->selectRow(2);
    ModalCatcher catcher;
    w->phone_read();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, kSiteWaitMs);
    QCOMPARE(catcher.seen[0].title, QStringLiteral("提示"));
    QCOMPARE(catcher.seen[0].text, QStringLiteral("获取短信失败!"));
    QCOMPARE(w.tableWidget->rowCount(), 5); // the program goes on untouched
}

void ReaderTest::readsTheNumberShownAtTheClick()
{
    const QByteArray path = holdMessagesOf(3);
    TestWindow w(site->config());
    w->show();
    fillTable(w.window);
    QList<ReaderView> views;
    ModalCatcher catcher([&](QWidget *m) { views << look(m); });
    QTest::mouseClick(qobject_cast<QPushButton *>(w.tableWidget->cellWidget(3, 4)), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths(), QList<QByteArray>{path}, kSiteWaitMs);
    // The table changes while the page is on its way; the reader does not.
    QVERIFY(w->isBusy());
    QCOMPARE(w->cursor().shape(), Qt::BusyCursor);
    w.tableWidget->removeRow(3);
    w.tableWidget->selectRow(0);
    QVERIFY(views.isEmpty()); // it opens only once its page is in
    site->openGate(path);
    QTRY_COMPARE_WITH_TIMEOUT(views.size(), 1, kSiteWaitMs);
    QCOMPARE(views[0].rows, 20);
    QCOMPARE(views[0].cells[0][0], page0[3].手机号);
    QVERIFY(!w->isBusy());
}

void ReaderTest::secondReadWhileOneIsOnItsWayStartsNothing()
{
    const QByteArray path = holdMessagesOf(0);
    TestWindow w(site->config());
    fillTable(w.window);
    QList<ReaderView> views;
    ModalCatcher catcher([&](QWidget *m) { views << look(m); });
    w.tableWidget->selectRow(0);
    // Read twice, and once from another row's button, before the page is in.
    w->phone_read();
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), 1, kSiteWaitMs);
    w->phone_read();
    QTest::mouseClick(qobject_cast<QPushButton *>(w.tableWidget->cellWidget(2, 4)), Qt::LeftButton);
    site->openGate(path);
    QTRY_COMPARE_WITH_TIMEOUT(views.size(), 1, kSiteWaitMs);
    QCOMPARE(views[0].cells[0][0], page0[0].手机号);
    QTest::qWait(200);
    QCOMPARE(views.size(), 1);
    QCOMPARE(site->requestedPaths(), QList<QByteArray>{path});
}

SITE_TEST_MAIN(ReaderTest)
#include "tst_reader.moc"
