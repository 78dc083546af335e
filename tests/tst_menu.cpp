#include "menudriver.h"
#include "messagereader.h"
#include "modalcatcher.h"
#include "numbersite.h"
#include "numberwindow.h"
#include "pageclient.h"
#include "siterequests.h"
#include "sitetest.h"
#include "windowfixture.h"

#include <QClipboard>
#include <QMenu>
#include <QTableWidget>
#include <QtTest>

// The menu's entries.
const QString kFetch = QStringLiteral("获取手机号码");
const QString kCopy = QStringLiteral("复制手机号码");
const QString kRead = QStringLiteral("阅读短信");
const QString kClear = QStringLiteral("清空表格");
const QString kDelete = QStringLiteral("选择删除");

class MenuTest : public SiteTest
{
    Q_OBJECT
public:
    MenuTest()
        : SiteTest(QStringList{"--pages", "5", "--cards", "3"})
    {
    }

private slots:
    void commands_data();
    void commands();
    void dismissedMenuDoesNothing();
    void menuOpensAtThePointer();
    void directFetchReadsPagesZeroToTwo();
    void directFetchFailureKeepsEarlierRows();
    void directFetchDuringCollection();
    void actionDuringSlowDirectFetch_data();
    void actionDuringSlowDirectFetch();
    void failureBoxWaitsForTheAboutBox();
    void directFetchFailureDuringCollection();
    void clearDuringCollectionKeepsRowsOnTheirWay();

private:
    // The entries of listing pages 0 to count - 1; false if a page fails or
    // gives none.
    [[nodiscard]] bool pages(int count, QList<NumberEntry> *out);
};

bool MenuTest::pages(int count, QList<NumberEntry> *out)
{
    out->clear();
    PageClient client(site->config());
    for (int page = 0; page < count; ++page) {
        const Extracted<NumberEntry> read = get_listing(client, listingPageUrl(site->baseUrl(), page));
        if (!read.ok() || read.entries.isEmpty())
            return false;
        *out += read.entries;
    }
    return true;
}

void MenuTest::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("boxes"); // message boxes shown
    QTest::addColumn<QStringList>("idsAfter");
    QTest::addColumn<bool>("copied");   // the selected number is on the clipboard
    QTest::addColumn<int>("readerFor"); // row whose number the reader shows, -1 for none

    const QStringList four{"1", "2", "3", "4"};
    const QStringList none;
    QTest::newRow("copy, selected") << kCopy << 4 << 2 << QStringList{"复制手机号码成功!"} << four << true << -1;
    QTest::newRow("copy, no selection") << kCopy << 4 << -1 << none << four << false << -1;
    QTest::newRow("copy, empty table") << kCopy << 0 << -1 << none << none << false << -1;
    QTest::newRow("read, selected") << kRead << 4 << 3 << none << four << false << 3;
    QTest::newRow("read, no selection") << kRead << 4 << -1 << none << four << false << -1;
    QTest::newRow("read, empty table") << kRead << 0 << -1 << none << none << false << -1;
    QTest::newRow("clear, selected") << kClear << 4 << 1 << none << none << false << -1;
    QTest::newRow("clear, no selection") << kClear << 4 << -1 << none << none << false << -1;
    QTest::newRow("clear, empty table") << kClear << 0 << -1 << none << none << false << -1;
    QTest::newRow("delete, selected keeps other IDs")
        << kDelete << 4 << 1 << none << QStringList{"1", "3", "4"} << false << -1;
    QTest::newRow("delete, no selection") << kDelete << 4 << -1 << none << four << false << -1;
    QTest::newRow("delete, empty table") << kDelete << 0 << -1 << none << none << false << -1;
}

void MenuTest::commands()
{
    QFETCH(QString, command);
    QFETCH(int, rows);
    QFETCH(int, selected);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, idsAfter);
    QFETCH(bool, copied);
    QFETCH(int, readerFor);

    QList<NumberEntry> entries;
    QVERIFY(pages(2, &entries));
    QVERIFY(entries.size() >= rows);
    site->clear();
    WindowFixture w(site->config());
    w->show();
    for (int i = 0; i < rows; ++i)
        w->addItem(entries[i]);
    if (selected >= 0)
        w.tableWidget->selectRow(selected);
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));

    QStringList readerNumbers;
    ModalCatcher catcher([&](QWidget *m) {
        if (auto *reader = qobject_cast<MessageReader *>(m))
            readerNumbers << (reader->table()->item(0, 0) ? reader->table()->item(0, 0)->text() : QString());
    });
    MenuDriver menu(command);
    w->generateMenu(QPoint(40, 40));
    QVERIFY(!menu.missing);

    // The five commands in their order, then after a separator the saved
    // numbers' two and the picker.
    QCOMPARE(menu.texts,
             (QStringList{"获取手机号码", "复制手机号码", "阅读短信", "清空表格", "选择删除", "", "收藏号码",
                          "我的号码…", "挑选号码…", "网站…"}));
    if (readerFor >= 0)
        QTRY_COMPARE_WITH_TIMEOUT(readerNumbers.size(), 1, kSiteWaitMs);
    QTRY_COMPARE(catcher.texts(), boxes);
    QCOMPARE(catcher.seen.size(), boxes.size() + (readerFor >= 0 ? 1 : 0));
    QCOMPARE(w.column(0), idsAfter);
    if (command == kDelete && selected >= 0)
        QVERIFY(!w.column(1).contains(entries[selected].手机号));
    QCOMPARE(QGuiApplication::clipboard()->text(), copied ? entries[selected].手机号 : QStringLiteral("untouched"));
    if (readerFor >= 0) {
        QCOMPARE(readerNumbers, QStringList{entries[readerFor].手机号});
        QCOMPARE(site->requestedPaths(), QList<QByteArray>{messagePageUrl("", entries[readerFor].手机号)});
    } else {
        QVERIFY(site->requestedPaths().isEmpty());
    }
}

void MenuTest::dismissedMenuDoesNothing()
{
    QList<NumberEntry> entries;
    QVERIFY(pages(1, &entries));
    WindowFixture w(site->config());
    w->show();
    for (const NumberEntry &e : entries)
        w->addItem(e);
    w.tableWidget->selectRow(0);
    ModalCatcher catcher;
    MenuDriver menu;
    w->generateMenu(QPoint(40, 40));
    QCOMPARE(menu.texts.size(), 10);
    QCOMPARE(w.tableWidget->rowCount(), entries.size());
    QVERIFY(catcher.seen.isEmpty());
}

void MenuTest::menuOpensAtThePointer()
{
    WindowFixture w(site->config());
    // Small enough for the offscreen screen, so the menu is not pushed back inside it.
    w->setMinimumSize(0, 0);
    w->resize(500, 360);
    w->move(20, 20);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QWidget *viewport = w.tableWidget->viewport();
    const QPoint pos(60, 50);
    const QPoint pointer = viewport->mapToGlobal(pos);
    // The header and the frame lie between the table's corner and its viewport's.
    QVERIFY(w.tableWidget->mapToGlobal(pos).y() < pointer.y() - 10);

    // A right-click as the window system delivers it: to the viewport, at the pointer.
    MenuDriver menu;
    QContextMenuEvent click(QContextMenuEvent::Mouse, pos, pointer);
    QApplication::sendEvent(viewport, &click);
    QTRY_VERIFY(!menu.texts.isEmpty());
    QCOMPARE(menu.position, pointer);
}

void MenuTest::directFetchReadsPagesZeroToTwo()
{
    QList<NumberEntry> expected;
    QVERIFY(pages(3, &expected));
    site->clear();
    // Page 1 is held, to look at the window while it waits.
    site->setFault("/dl/1.html", Fault::Gate);
    WindowFixture w(site->config());
    w->show();
    w->addItem(expected.last()); // replaced, not kept
    ModalCatcher catcher;
    MenuDriver menu(kFetch);
    w->generateMenu(QPoint(40, 40));
    QVERIFY(!menu.missing);
    QCOMPARE(menu.enabled.mid(0, 5), (QList<bool>{true, true, true, true, true}));

    // The window goes on while the page is on its way: page 0's rows are in,
    // rows can be selected, and the pointer says it is busy.
    QTRY_COMPARE_WITH_TIMEOUT(w.tableWidget->rowCount(), 3, kSiteWaitMs);
    QVERIFY(w.core.isBusy());
    QCOMPARE(w->cursor().shape(), Qt::BusyCursor);
    w.tableWidget->selectRow(1);
    QCOMPARE(w->selectedRow(), 1);
    // Asking again meanwhile starts nothing: the menu offers no second fetch.
    MenuDriver again;
    w->generateMenu(QPoint(40, 40));
    QCOMPARE(again.enabled.mid(0, 5), (QList<bool>{false, true, true, true, true}));
    w->get_mobile();
    QCOMPARE(w.tableWidget->rowCount(), 3);

    site->openGate("/dl/1.html");
    QTRY_VERIFY_WITH_TIMEOUT(!w.core.isBusy(), kSiteWaitMs);
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    QStringList ids, numbers;
    for (int i = 0; i < expected.size(); ++i) {
        ids << QString::number(i + 1);
        numbers << expected[i].手机号;
    }
    QCOMPARE(w.column(0), ids);
    QCOMPARE(w.column(1), numbers);
    QCOMPARE(site->requestedPaths(), (QList<QByteArray>{"/dl/0.html", "/dl/1.html", "/dl/2.html"}));
    QTRY_VERIFY(!w.core.isBusy());
    QVERIFY(w.window.dialogs().isEmpty()); // no completion message on this path, where it would wait by now
    QVERIFY(catcher.seen.isEmpty());
}

void MenuTest::directFetchFailureKeepsEarlierRows()
{
    QList<NumberEntry> page0;
    QVERIFY(pages(1, &page0));
    site->clear();
    site->setFault("/dl/1.html", Fault::Reset);
    WindowFixture w(site->config());
    w.butadd->setText(QStringLiteral("elsewhere"));
    w.butadd->setEnabled(false);
    ModalCatcher catcher;
    w->get_mobile();

    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, kSiteWaitMs);
    QCOMPARE(catcher.seen[0].title, QStringLiteral("提示"));
    QCOMPARE(catcher.seen[0].text, QStringLiteral("获取手机号码失败!"));
    QCOMPARE(w.column(0), (QStringList{"1", "2", "3"}));
    QCOMPARE(w.column(1).first(), page0.first().手机号);
    QCOMPARE(w.butadd->text(), QStringLiteral("获取手机号码"));
    QVERIFY(w.butadd->isEnabled());
    QVERIFY(!w.core.isBusy());
    QVERIFY(!site->requestedPaths().contains("/dl/2.html"));
}

void MenuTest::directFetchDuringCollection()
{
    QList<NumberEntry> all;
    QVERIFY(pages(5, &all));
    QList<NumberEntry> firstThree;
    QVERIFY(pages(3, &firstThree));
    site->clear();
    // Page 0 is held until both the worker and the direct fetch ask for it;
    // then both run side by side, each adding its pages in order.
    site->setFault("/dl/0.html", Fault::Gate, "2");
    WindowFixture w(site->config());
    ModalCatcher catcher;
    w.butadd->click();
    QTRY_VERIFY_WITH_TIMEOUT(!site->requestedPaths().isEmpty(), kSiteWaitMs);
    w->get_mobile();
    QVERIFY(!w.butadd->isEnabled()); // the worker still runs
    QTRY_COMPARE_WITH_TIMEOUT(catcher.texts(), QStringList{"所有数据采集完毕!"}, kSiteWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!w.core.isBusy(), kSiteWaitMs);

    QStringList numbers;
    for (const NumberEntry &e : firstThree + all)
        numbers << e.手机号;
    QStringList shown = w.column(1);
    std::sort(numbers.begin(), numbers.end());
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, numbers);
    QStringList ids;
    for (int i = 1; i <= numbers.size(); ++i)
        ids << QString::number(i);
    QCOMPARE(w.column(0), ids);
}

void MenuTest::directFetchFailureDuringCollection()
{
    // The worker waits at page 0 while the direct fetch fails on it.
    site->setFault("/dl/0.html", Fault::Gate);
    WindowFixture w(site->config());
    ModalCatcher catcher;
    w.butadd->click();
    QTRY_VERIFY_WITH_TIMEOUT(!site->requestedPaths().isEmpty(), kSiteWaitMs);
    site->setFault("/dl/0.html", Fault::Reset);
    w->get_mobile();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.texts(), QStringList{"获取手机号码失败!"}, kSiteWaitMs);
    // The button and its caption still belong to the running collection.
    QVERIFY(!w.butadd->isEnabled());
    QCOMPARE(w.butadd->text(), QStringLiteral("采集中 0/20"));

    site->openGate("/dl/0.html");
    QTRY_COMPARE_WITH_TIMEOUT(catcher.texts(), (QStringList{"获取手机号码失败!", "所有数据采集完毕!"}), kSiteWaitMs);
    QCOMPARE(w.butadd->text(), QStringLiteral("获取手机号码"));
    QVERIFY(w.butadd->isEnabled());
}

void MenuTest::clearDuringCollectionKeepsRowsOnTheirWay()
{
    // Pages so long that the rows of one go in over several frames.
    SampleSite big(QStringList{"--pages", "3", "--cards", "600"});
    QVERIFY(big.isRunning());
    QStringList numbers;
    {
        PageClient client(big.config());
        for (int page = 0; page < 3; ++page)
            for (const NumberEntry &e : get_listing(client, listingPageUrl(big.baseUrl(), page)).entries)
                numbers << e.手机号;
    }
    QCOMPARE(numbers.size(), 1800);

    WindowFixture w(big.config());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    ModalCatcher catcher;
    int shownAtClear = -1;
    connect(w.tableWidget->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [&](const QModelIndex &, int first, int last) { shownAtClear = last - first + 1; });
    // The table is cleared from the menu once the first rows are in, while
    // the rest of the page waits its turn to go in.
    bool asked = false;
    bool clearMissing = true;
    connect(w.tableWidget->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        if (asked)
            return;
        asked = true;
        QTimer::singleShot(0, this, [&] {
            MenuDriver menu(kClear);
            w->generateMenu(QPoint(40, 40));
            clearMissing = menu.missing;
        });
    });
    // The last page waits until the clear is done: on a loaded machine the
    // rest could otherwise all be in before the menu is answered.
    big.setFault("/dl/2.html", Fault::Gate);
    w.butadd->click();
    QTRY_VERIFY_WITH_TIMEOUT(shownAtClear > 0, kSiteWaitMs);
    big.openGate("/dl/2.html");
    QTRY_COMPARE_WITH_TIMEOUT(catcher.texts(), QStringList{"所有数据采集完毕!"}, kSiteWaitMs);
    QVERIFY(!clearMissing);
    QVERIFY(shownAtClear < numbers.size());
    // Every row the worker sent that the clear did not take comes, in order.
    QCOMPARE(w.column(1), numbers.mid(shownAtClear));
    QCOMPARE(w.column(0).first(), QStringLiteral("1"));
    QCOMPARE(w.column(0).last(), QString::number(numbers.size() - shownAtClear));
}

void MenuTest::actionDuringSlowDirectFetch_data()
{
    QTest::addColumn<bool>("collect"); // else clear the table
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("collection started") << true << 15;
    QTest::newRow("table cleared") << false << 0;
}

void MenuTest::actionDuringSlowDirectFetch()
{
    QFETCH(bool, collect);
    QFETCH(int, rowsAfter);
    QList<NumberEntry> entries;
    QVERIFY(pages(5, &entries));
    site->clear();
    // The direct fetch waits on page 1, with page 0's rows in; a collection's
    // own request for page 1 lets both answers go.
    site->setFault("/dl/1.html", Fault::Gate, "2");
    WindowFixture w(site->config());
    w->show();
    ModalCatcher boxes;
    {
        MenuDriver menu(kFetch);
        w->generateMenu(QPoint(40, 40));
        QVERIFY(!menu.missing);
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.tableWidget->rowCount(), 3, kSiteWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(site->requestedPaths().contains("/dl/1.html"), kSiteWaitMs);
    QVERIFY(w.core.isBusy());
    if (collect) {
        w.butadd->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{"所有数据采集完毕!"}, kSiteWaitMs);
    } else {
        MenuDriver menu(kClear);
        w->generateMenu(QPoint(40, 40));
        QVERIFY(!menu.missing);
        site->openGate("/dl/1.html");
    }
    QVERIFY(!w.core.isBusy());
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    // Nothing of the direct fetch comes later (its job has gone), and no failure box.
    QTRY_COMPARE(w.core.jobs().count(), 0);
    QVERIFY(w.window.dialogs().isEmpty());
    QCOMPARE(w.tableWidget->rowCount(), rowsAfter);
    QStringList ids, numbers;
    for (int i = 0; i < rowsAfter; ++i) {
        ids << QString::number(i + 1);
        numbers << entries[i].手机号;
    }
    QCOMPARE(w.column(0), ids);
    QCOMPARE(w.column(1), numbers);
    QCOMPARE(boxes.texts(), collect ? QStringList{"所有数据采集完毕!"} : QStringList());
    QVERIFY(!site->requestedPaths().contains("/dl/2.html") || collect);
}

void MenuTest::failureBoxWaitsForTheAboutBox()
{
    site->setFault("/dl/0.html", Fault::Reset);
    WindowFixture w(site->config());
    w->show();
    bool failedMeanwhile = false;
    bool onTop = false;
    ModalCatcher boxes([&](QWidget *modal) {
        if (modal->windowTitle() != QStringLiteral("关于软件"))
            return;
        // The fetch fails while the about box is open; its box waits.
        failedMeanwhile = QTest::qWaitFor([&] { return !w.core.isBusy(); }, kSiteWaitMs);
        // Nothing tells that a box did not open: a while for it to.
        QTest::qWait(300);
        onTop = QApplication::activeModalWidget() != modal;
    });
    {
        MenuDriver menu(kFetch);
        w->generateMenu(QPoint(40, 40));
        QVERIFY(!menu.missing);
    }
    QTimer::singleShot(0, &w.window, &NumberWindow::about);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, kSiteWaitMs);
    QVERIFY(failedMeanwhile);
    QVERIFY(!onTop);
    QCOMPARE(boxes.seen[0].title, QStringLiteral("关于软件"));
    QCOMPARE(boxes.seen[1].text, QStringLiteral("获取手机号码失败!"));
}

SITE_TEST_MAIN(MenuTest)
#include "tst_menu.moc"
