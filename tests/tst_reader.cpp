#include "menudriver.h"
#include "messagereader.h"
#include "modalcatcher.h"
#include "numberkey.h"
#include "numbersite.h"
#include "numberwindow.h"
#include "othersite.h"
#include "pageclient.h"
#include "readwatcher.h"
#include "siterequests.h"
#include "sitetest.h"
#include "windowfixture.h"

#include <QTemporaryDir>

#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

// What a reader showed when it opened.
struct ReaderView
{
    QString title;
    QSize size;
    // Starts as true, with rows at 0 and stretched at false, so that a view taken from some other
    // dialog fails the checks instead of passing by default.
    bool hasParent = true;
    int rows = 0;
    QStringList headers;
    bool stretched = false;
    QList<QStringList> cells; // rows 0..19, three texts each ("" when empty)
};

// Copies what the tests compare into plain values, so the checks made after the modal callback
// need not touch the widget. For a dialog that is not a MessageReader it returns the untouched
// defaults; callers still count that as one view, and the comparisons then fail.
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
    // Starts true and is ANDed over the columns, so a single column in another resize mode turns
    // it false.
    view.stretched = true;
    for (int c = 0; c < t->columnCount(); ++c) {
        view.headers << t->horizontalHeaderItem(c)->text();
        view.stretched = view.stretched && t->horizontalHeader()->sectionResizeMode(c) == QHeaderView::Stretch;
    }
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        // A cell without an item and one with empty text both come out as an empty string, so the
        // comparisons cannot tell them apart.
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
    // Asks for one page of five cards. initTestCase() checks that five entries arrive, and the
    // tests index rows 0 to 3 of them without further range checks.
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
    void openReaderShowsAMessageThatArrives();
    void refreshMarksNewKeepsSelectionAndScroll();
    void linkOnlyMessageKeepsItsOwnRow();
    void messageMenu_data();
    void messageMenu();
    void failedRefreshThenGoodOne();
    void refreshDelays_data();
    void refreshDelays();
    void closingEndsAHangingRefresh();
    void openEditorKeepsItsText();
    // "验证码 … 已复制" from the alert's click stays through refreshes.
    void doneLineStaysUntilTheUserActs();
    // A number taken is read, waited on and closed by the core alone.
    void aReadingNeedsNoWindow_data();
    void aReadingNeedsNoWindow();

private:
    // A reader on the first read of page 0's row, watching every refreshMs
    // with jobs that jobs owns, shown without a modal loop.
    struct Watched
    {
        explicit Watched(const SiteConfig &config)
            : numbers(config)
        {
        }
        NumberSite numbers;
        SiteJobs jobs; // goes after the session and before numbers, whose connection its jobs borrow
        std::unique_ptr<ReaderSession> session;
        std::unique_ptr<MessageReader> reader;
    };
    // beforeWatch runs after the first read.
    std::unique_ptr<Watched> watchRow(int row, int refreshMs, const SiteConfig &config,
                                      const std::function<void()> &beforeWatch = {});
    QString cell(MessageReader &reader, int row, int column);
    void fillTable(NumberWindow &w);
    // Holds the message page of page 0's row until openGate(); its path.
    QByteArray holdMessagesOf(int row);
    // Entries of listing page 0, in page order. fillTable() adds them in that order, so page0[3]
    // is the number expected in table row 3.
    QList<NumberEntry> page0;
};

// Qt Test runs this before the other test slots and runs none of them if it fails, so they can
// rely on page0 being filled.
void ReaderTest::initTestCase()
{
    PageClient client(site->config());
    page0 = get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries;
    QCOMPARE(page0.size(), 5);
}

// Fills the table from page0 without going through a listing request, so site->requestedPaths()
// shows just the message pages a test causes.
void ReaderTest::fillTable(NumberWindow &w)
{
    for (const NumberEntry &e : page0)
        w.addItem(e);
}

// Must be called before the read starts. The empty base gives the bare path, which is the form
// setFault(), openGate() and requestedPaths() work with, so the returned value serves for opening
// the gate and for checking requests.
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
    // 25 is more than the 20 rows of the table, so this case also checks that the surplus is cut
    // off.
    QTest::newRow("25 messages") << 0 << 25;
    QTest::newRow("no messages") << 1 << 0;
    // -1 means that the number of messages is not checked; the cells are still compared with
    // whatever the page holds.
    QTest::newRow("ordinary") << 3 << -1;
}

void ReaderTest::showsFirstTwentyWithNumberRepeated()
{
    QFETCH(int, row);
    QFETCH(int, onPage);
    PageClient client(site->config());
    const QString number = page0[row].手机号;
    // The expected texts come from the site through the same get_content() that watchRow() uses,
    // so this test compares the display with the parsed page and does not check the parsing
    // itself.
    const QList<MessageEntry> messages = get_content(client, messagePageUrl(site->baseUrl(), number)).entries;
    if (onPage >= 0)
        QCOMPARE(messages.size(), onPage);
    // Drops the direct fetch above from the record; otherwise the last check, which expects
    // exactly one request, would count it too.
    site->clear();

    WindowFixture w(site->config());
    fillTable(w.window);
    w.tableWidget->selectRow(row);
    QList<ReaderView> views;
    // Has to exist before phone_read(), because the reader opens later from the event loop. The
    // callback fills views by reference, so views is declared first and outlives the catcher.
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
        // With 25 messages, rows 0 to 19 show messages 0 to 19 and the last five do not appear.
        // With none, all 20 rows are expected to be blank, the number column included.
        const QStringList expected = i < messages.size() ? QStringList{number, messages[i].内容, messages[i].时间}
                                                         : QStringList{QString(), QString(), QString()};
        QCOMPARE(v.cells[i], expected);
    }
    QCOMPARE(site->requestedPaths(), QList<QByteArray>{messagePageUrl("", number)});
}

void ReaderTest::rowButtonReadsItsOwnRow()
{
    WindowFixture w(site->config());
    w->show();
    fillTable(w.window);
    // Selects a different row first, so a button that read the selection instead of its own row
    // would show page0[0] and fail.
    w.tableWidget->selectRow(0);
    QList<ReaderView> views;
    ModalCatcher catcher([&](QWidget *m) { views << look(m); });
    auto *button = qobject_cast<QPushButton *>(w.tableWidget->cellWidget(3, 4));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(views.size(), 1, kSiteWaitMs);
    QCOMPARE(views[0].cells[0][0], page0[3].手机号);
    // The click also moves the selection to the button's row.
    QCOMPARE(w->selectedRow(), 3);
}

void ReaderTest::noSelectionDoesNothing()
{
    WindowFixture w(site->config());
    fillTable(w.window);
    ModalCatcher catcher;
    w->phone_read();
    QVERIFY(!w.core.isBusy()); // a read would be on its way by now
    QVERIFY(catcher.seen.isEmpty());
    QVERIFY(site->requestedPaths().isEmpty());
}

void ReaderTest::failedFetchShowsBoxAndNoReader()
{
    site->setFault(messagePageUrl("", page0[2].手机号), Fault::Reset);
    WindowFixture w(site->config());
    fillTable(w.window);
    w.tableWidget->selectRow(2);
    ModalCatcher catcher;
    w->phone_read();
    // seen records message boxes as well as readers, so exactly one entry with the box's title and
    // text means that no reader opened beside it.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, kSiteWaitMs);
    QCOMPARE(catcher.seen[0].title, QStringLiteral("提示"));
    QCOMPARE(catcher.seen[0].text, QStringLiteral("获取短信失败!"));
    QCOMPARE(w.tableWidget->rowCount(), 5); // the program goes on untouched
}

void ReaderTest::readsTheNumberShownAtTheClick()
{
    const QByteArray path = holdMessagesOf(3);
    WindowFixture w(site->config());
    w->show();
    fillTable(w.window);
    QList<ReaderView> views;
    ModalCatcher catcher([&](QWidget *m) { views << look(m); });
    QTest::mouseClick(qobject_cast<QPushButton *>(w.tableWidget->cellWidget(3, 4)), Qt::LeftButton);
    // Waits until the site has the request, so the changes to the table below really fall between
    // the click and the answer.
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths(), QList<QByteArray>{path}, kSiteWaitMs);
    // The table changes while the page is on its way; the reader does not.
    QVERIFY(w.core.isBusy());
    QCOMPARE(w->cursor().shape(), Qt::BusyCursor);
    // Row 3 is removed and another row selected, yet the reader must still show page0[3]: the
    // number is settled at the click and not looked up again when the page arrives.
    w.core.numbers().removeAt(3);
    w.tableWidget->selectRow(0);
    QVERIFY(views.isEmpty()); // it opens only once its page is in
    site->openGate(path);
    QTRY_COMPARE_WITH_TIMEOUT(views.size(), 1, kSiteWaitMs);
    QCOMPARE(views[0].rows, 20);
    QCOMPARE(views[0].cells[0][0], page0[3].手机号);
    QVERIFY(!w.core.isBusy());
}

void ReaderTest::secondReadWhileOneIsOnItsWayStartsNothing()
{
    const QByteArray path = holdMessagesOf(0);
    WindowFixture w(site->config());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    fillTable(w.window);
    // The buttons in their cells, where a click finds them.
    QVERIFY(w.tableWidget->cellWidget(2, 4));
    QTRY_COMPARE(w.tableWidget->cellWidget(2, 4)->geometry(),
                 w.tableWidget->visualRect(w.tableWidget->model()->index(2, 4)));
    QList<ReaderView> views;
    ModalCatcher catcher([&](QWidget *m) { views << look(m); });
    w.tableWidget->selectRow(0);
    // Read twice, and once from another row's button, before the page is in.
    w->phone_read();
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), 1, kSiteWaitMs);
    w->phone_read();
    QTest::mouseClick(qobject_cast<QPushButton *>(w.tableWidget->cellWidget(2, 4)), Qt::LeftButton);
    QCOMPARE(w->selectedRow(), 0); // the click changed nothing
    site->openGate(path);
    QTRY_COMPARE_WITH_TIMEOUT(views.size(), 1, kSiteWaitMs);
    QCOMPARE(views[0].cells[0][0], page0[0].手机号);
    // A second reader would come from a second read, or wait in the queue.
    QTRY_VERIFY(!w.core.isBusy() && w->dialogs().isEmpty());
    QCOMPARE(views.size(), 1);
    QCOMPARE(site->requestedPaths(), QList<QByteArray>{path});
}

std::unique_ptr<ReaderTest::Watched> ReaderTest::watchRow(int row, int refreshMs, const SiteConfig &config,
                                                          const std::function<void()> &beforeWatch)
{
    auto watched = std::make_unique<Watched>(config);
    PageClient client(config);
    const QString number = page0[row].手机号;
    const Extracted<MessageEntry> first = get_content(client, messagePageUrl(config.baseUrl, number));
    if (!first.ok())
        return nullptr;
    watched->session = std::make_unique<ReaderSession>(number, first.entries);
    watched->reader = std::make_unique<MessageReader>(*watched->session);
    if (beforeWatch)
        beforeWatch();
    watched->session->refreshFrom(watched->numbers, watched->jobs, refreshMs);
    watched->reader->show();
    return watched;
}

// Gives an empty string for a missing item, so it can be polled in wait conditions and used inside
// callbacks.
QString ReaderTest::cell(MessageReader &reader, int row, int column)
{
    QTableWidgetItem *item = reader.table()->item(row, column);
    return item ? item->text() : QString();
}

void ReaderTest::openReaderShowsAMessageThatArrives()
{
    // Through the window, at the reader's own pace.
    WindowFixture w(site->config());
    fillTable(w.window);
    w.tableWidget->selectRow(3);
    const QString number = page0[3].手机号;
    const QString text = QStringLiteral("【抖音】验证码 578585，用于登录，5分钟内有效。");
    // What the reader showed, noted while it was open.
    QStringList before;
    bool arrived = false;
    QStringList after;
    bool visible = false, firstNew = false, secondNew = true;
    QString status;
    ModalCatcher catcher([&](QWidget *m) {
        auto *reader = qobject_cast<MessageReader *>(m);
        if (!reader)
            return;
        before << cell(*reader, 0, 1) << cell(*reader, 1, 1);
        site->addMessage(number, text);
        // Still open, no second click: the message comes on the next read.
        arrived = QTest::qWaitFor([&] { return cell(*reader, 0, 1) == text; }, kSiteWaitMs);
        after << cell(*reader, 0, 0) << cell(*reader, 1, 1);
        visible = reader->isVisible();
        firstNew = reader->isMarkedNew(0);
        secondNew = reader->isMarkedNew(1);
        status = reader->statusLine()->text();
    });
    w->phone_read();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 1, kSiteWaitMs);
    QVERIFY(arrived);
    QVERIFY(visible);
    QVERIFY(firstNew);
    QVERIFY(!secondNew);
    QCOMPARE(after, (QStringList{number, before.value(0)}));
    QVERIFY2(status.endsWith(QStringLiteral(" · 新短信 1 条 · 最新验证码 578585")), qPrintable(status));
    // It stops with the reader: no request once it has closed.
    const int asked = site->requestedPaths().size();
    QVERIFY(asked >= 2);
    QVERIFY(!w.core.reader(number)); // nothing left to read it again
    QTRY_COMPARE(w.core.jobs().count(), 0);
    QCOMPARE(site->requestedPaths().size(), asked);
}

void ReaderTest::refreshMarksNewKeepsSelectionAndScroll()
{
    auto watched = watchRow(0, 50, site->config()); // 25 messages: the table scrolls
    QVERIFY(watched);
    MessageReader &reader = *watched->reader;
    QTableWidget *t = reader.table();
    const QString number = page0[0].手机号;
    QCOMPARE(reader.statusLine()->text().left(4), QStringLiteral("已刷新 "));
    QVERIFY(reader.statusLine()->text().contains(QStringLiteral(" · 新短信 0 条")));
    const QString third = cell(reader, 2, 1);
    QCOMPARE(t->item(2, 1)->toolTip(), third);
    t->setCurrentCell(2, 1);
    t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
    const int scroll = t->verticalScrollBar()->value();
    QVERIFY(scroll > 0);

    site->addMessage(number, QStringLiteral("first new, code 1111"));
    site->addMessage(number, QStringLiteral("您的快件已签收。"));
    QTRY_COMPARE_WITH_TIMEOUT(cell(reader, 0, 1), QStringLiteral("您的快件已签收。"), kSiteWaitMs);
    QCOMPARE(cell(reader, 1, 1), QStringLiteral("first new, code 1111"));
    QCOMPARE(cell(reader, 4, 1), third);
    QCOMPARE(t->currentRow(), 4); // the message moved down, the selection with it
    QVERIFY(t->item(4, 1)->isSelected());
    QCOMPARE(t->verticalScrollBar()->value(), scroll);
    QVERIFY(reader.isMarkedNew(0) && reader.isMarkedNew(1) && !reader.isMarkedNew(2));
    QVERIFY(t->item(0, 2)->font().bold() && t->item(1, 1)->font().bold());
    QVERIFY(!t->item(2, 1)->font().bold());
    QCOMPARE(t->item(0, 1)->toolTip(), QStringLiteral("您的快件已签收。"));
    // The newest message has no code, so the line names none.
    QVERIFY(reader.statusLine()->text().endsWith(QStringLiteral(" · 新短信 2 条")));

    // New stays new while the reader is open; the count goes on.
    site->addMessage(number, QStringLiteral("【微信】验证码：837462，请勿泄露。"));
    QTRY_COMPARE_WITH_TIMEOUT(cell(reader, 0, 1), QStringLiteral("【微信】验证码：837462，请勿泄露。"), kSiteWaitMs);
    QVERIFY(reader.isMarkedNew(0) && reader.isMarkedNew(1) && reader.isMarkedNew(2) && !reader.isMarkedNew(3));
    QVERIFY(reader.statusLine()->text().endsWith(QStringLiteral(" · 新短信 3 条 · 最新验证码 837462")));
    QCOMPARE(t->currentRow(), 5);
    for (int row = 0; row < MessageReader::kRows; ++row)
        QCOMPARE(cell(reader, row, 0), number);
}

void ReaderTest::linkOnlyMessageKeepsItsOwnRow()
{
    auto watched = watchRow(3, 50, site->config());
    QVERIFY(watched);
    MessageReader &reader = *watched->reader;
    const QString number = page0[3].手机号;
    const QString previousNewest = cell(reader, 0, 1);
    const QString withCode = QStringLiteral("【微信】验证码：837462，请勿泄露。");
    site->addMessage(number, withCode);
    QTRY_COMPARE_WITH_TIMEOUT(cell(reader, 0, 1), withCode, kSiteWaitMs);

    // The newest message is a link alone: a message of its own, without a
    // code, and the code of the one before is not offered as the newest.
    site->addMessage(number, QStringLiteral("<a href=\"https://example.invalid/v\">点击链接完成验证</a>"), true);
    QTRY_COMPARE_WITH_TIMEOUT(cell(reader, 0, 1), QStringLiteral("点击链接完成验证"), kSiteWaitMs);
    QCOMPARE(cell(reader, 1, 1), withCode);
    QCOMPARE(cell(reader, 2, 1), previousNewest);
    QVERIFY(!cell(reader, 0, 2).isEmpty());
    QVERIFY(reader.statusLine()->text().endsWith(QStringLiteral(" · 新短信 2 条")));
    QVERIFY(!reader.statusLine()->text().contains(QStringLiteral("最新验证码")));
    QVERIFY(reader.isMarkedNew(0) && reader.isMarkedNew(1));
    for (int row = 2; row < MessageReader::kRows; ++row)
        QVERIFY2(!reader.isMarkedNew(row), qPrintable(QString::number(row)));
}

void ReaderTest::messageMenu_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("choice"); // the entry chosen; empty: dismissed
    QTest::addColumn<QString>("copied");

    const QString withCode = QStringLiteral("[Google] G-482913 is your Google verification code.");
    const QString without = QStringLiteral("您的快件已签收，感谢使用。");
    // The entry and the clipboard carry the digits alone, without the "G-" that stands before them
    // in the message.
    QTest::newRow("code") << withCode << QStringList{"复制验证码 482913", "复制短信"} << "复制验证码 482913"
                          << "482913";
    QTest::newRow("message with code") << withCode << QStringList{"复制验证码 482913", "复制短信"} << "复制短信"
                                       << withCode;
    QTest::newRow("message without code") << without << QStringList{"复制短信"} << "复制短信" << without;
    // With no entry chosen, the text the test put on the clipboard beforehand must still be there.
    QTest::newRow("dismissed") << withCode << QStringList{"复制验证码 482913", "复制短信"} << QString() << "untouched";
}

void ReaderTest::messageMenu()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QFETCH(QString, choice);
    QFETCH(QString, copied);
    site->addMessage(page0[3].手机号, text);
    auto watched = watchRow(3, 60000, site->config());
    QVERIFY(watched);
    MessageReader &reader = *watched->reader;
    QCOMPARE(cell(reader, 0, 1), text);
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    ModalCatcher boxes;
    MenuDriver menu(choice);
    QTableWidget *t = reader.table();
    emit t->customContextMenuRequested(t->visualItemRect(t->item(0, 1)).center());
    QVERIFY(!menu.missing);
    QCOMPARE(menu.texts, entries);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QVERIFY(boxes.seen.isEmpty()); // copied without a confirmation, which would come within the choice

    // No menu on a row without a message.
    QVERIFY(cell(reader, 19, 1).isEmpty());
    t->scrollToBottom();
    MenuDriver none;
    emit t->customContextMenuRequested(t->visualRect(t->model()->index(19, 1)).center());
    QVERIFY(none.texts.isEmpty()); // a menu would have run within the request
}

void ReaderTest::failedRefreshThenGoodOne()
{
    const int base = 100;
    auto watched = watchRow(2, base, site->config());
    QVERIFY(watched);
    MessageReader &reader = *watched->reader;
    const QString first = cell(reader, 0, 1);
    ModalCatcher boxes;
    site->setFault(messagePageUrl("", page0[2].手机号), Fault::Reset);
    QTRY_VERIFY_WITH_TIMEOUT(reader.statusLine()->text().startsWith(QStringLiteral("刷新失败: ")), kSiteWaitMs);
    QVERIFY(reader.statusLine()->text().contains(QStringLiteral(" · 下次重试 ")));
    QTRY_VERIFY(watched->session->nextRefreshMs() >= 0);
    QVERIFY(watched->session->nextRefreshMs() >= 2 * base); // backing off
    QVERIFY(reader.isVisible());
    QCOMPARE(cell(reader, 0, 1), first); // the last good read stays
    QVERIFY(boxes.seen.isEmpty());

    site->setFault(messagePageUrl("", page0[2].手机号), Fault::None);
    QTRY_VERIFY_WITH_TIMEOUT(reader.statusLine()->text().startsWith(QStringLiteral("已刷新 ")), kSiteWaitMs);
    QTRY_VERIFY(watched->session->nextRefreshMs() >= 0);
    QCOMPARE(watched->session->nextRefreshMs(), base);
    QVERIFY(boxes.seen.isEmpty());
}

void ReaderTest::refreshDelays_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("after a good read") << 0 << 5000;
    QTest::newRow("first failure") << 1 << 10000;
    QTest::newRow("second failure") << 2 << 20000;
    QTest::newRow("third failure") << 3 << 40000;
    // The delay doubles with each failure up to a limit of 60000 ms: 5000, 10000, 20000, 40000,
    // and then 60000 where doubling would give 80000.
    QTest::newRow("fourth failure") << 4 << 60000;
    // Doubling ten times would give 5120000 ms; the limit holds for long runs of failures too.
    QTest::newRow("tenth failure") << 10 << 60000;
}

void ReaderTest::refreshDelays()
{
    QFETCH(int, failures);
    QFETCH(int, delayMs);
    QCOMPARE(ReadWatcher::refreshDelay(failures, ReaderSession::kRefreshMs), delayMs);
}

void ReaderTest::closingEndsAHangingRefresh()
{
    // Limits far beyond the test's wait: only the close can end the request.
    SiteConfig patient = site->config();
    patient.limits.stall = patient.limits.total = std::chrono::minutes(10);
    const QByteArray path = messagePageUrl("", page0[1].手机号);
    auto watched = watchRow(1, 50, patient, [&] {
        site->clear();
        site->setFault(path, Fault::Hang);
    });
    QVERIFY(watched);
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), 1, kSiteWaitMs);
    QCOMPARE(watched->jobs.count(), 1);
    watched->reader->close();
    QTRY_COMPARE_WITH_TIMEOUT(watched->jobs.count(), 0, kSiteWaitMs);
    QCOMPARE(watched->session->nextRefreshMs(), -1); // no read is due any more
    QCOMPARE(site->requestedPaths().size(), 1);
}

void ReaderTest::openEditorKeepsItsText()
{
    auto watched = watchRow(3, 50, site->config());
    QVERIFY(watched);
    MessageReader &reader = *watched->reader;
    QTableWidget *t = reader.table();
    const QString old = cell(reader, 0, 1);
    t->editItem(t->item(0, 1));
    auto *editor = t->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("a note of mine"));
    site->addMessage(page0[3].手机号, QStringLiteral("arrived during the edit"));
    // The read after the message came has ended once the one after it is asked.
    const int asked = site->requestedPaths().size();
    QTRY_VERIFY_WITH_TIMEOUT(site->requestedPaths().size() >= asked + 2, kSiteWaitMs);
    QCOMPARE(editor->text(), QStringLiteral("a note of mine"));
    QVERIFY(editor->isVisible());
    QCOMPARE(cell(reader, 0, 1), old);
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(cell(reader, 0, 1), QStringLiteral("arrived during the edit"), kSiteWaitMs);
    QVERIFY(reader.isMarkedNew(0));
}

void ReaderTest::aReadingNeedsNoWindow_data()
{
    QTest::addColumn<QString>("family"); // of the number's site; empty: the built-in site
    QTest::addColumn<QString>("example");
    QTest::addColumn<QString>("sent");  // the message as it comes to the site
    QTest::addColumn<QString>("shown"); // as the reading shows it
    const QString named = QStringLiteral("Telegram code 246802");
    QTest::newRow("the built-in site") << QString() << QString() << named << named;
    QTest::newRow("a table site beside it") << "table"
                                            << "table-site.json" << named << named;
    QTest::newRow("a JSON site beside it") << "api"
                                           << "api-site.json" << named << named;
    // Its sender apart from a text that names no service.
    QTest::newRow("a public site's layout, by the carried profile") << "callouts"
                                                                    << "sms24me.json"
                                                                    << "[Telegram]Your code: 246802"
                                                                    << "Your code: 246802";
}

// A take run by the core alone, for a number of the built-in site or of
// another site read beside it: the code that comes to that site is the one
// taken.
void ReaderTest::aReadingNeedsNoWindow()
{
    QFETCH(QString, family);
    QFETCH(QString, example);
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    std::unique_ptr<SampleSite> other;
    if (!family.isEmpty()) {
        other = std::make_unique<SampleSite>(QStringList{"--pages", "1", "--cards", "5", "--family", family});
        QVERIFY(other->isRunning());
    }
    QTemporaryDir folder;
    SavedNumbers saved(folder.filePath(QStringLiteral("saved-numbers.json")));
    UrlQueue queue;
    ProgramCore core(queue, saved, site->config());
    if (other)
        core.fetcher().setSites({otherSite(family, example, *other)}, true);
    core.setReaderRefreshMs(50);
    core.watch().switchOff();
    QList<ReaderSession *> opened;
    connect(&core, &ProgramCore::readerOpened, this, [&](ReaderSession *session) { opened << session; });
    NumberEntry entry = page0[4];
    entry.手机号 = numberKey(family, entry.手机号);
    core.take().take(entry, QStringLiteral("Telegram"));
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, kSiteWaitMs);
    QPointer<ReaderSession> session = opened[0];
    QCOMPARE(core.reader(entry.手机号), session.data());
    QVERIFY(core.take().isWaiting(entry.手机号));
    QVERIFY2(session->statusLine().startsWith(QStringLiteral("等待 Telegram 的验证码… 已等待 0:0")),
             qPrintable(session->statusLine()));

    // The code comes on a later read: the take has it, and the reading shows it new.
    (other ? *other : *site).addMessage(page0[4].手机号, sent);
    QTRY_COMPARE_WITH_TIMEOUT(core.take().code(), QStringLiteral("246802"), kSiteWaitMs);
    QCOMPARE(session->shown().first().内容, shown);
    QVERIFY(session->isNew(0) && !session->isNew(1));
    QCOMPARE(session->statusLine(), QStringLiteral("Telegram 验证码 246802 已复制"));
    QCOMPARE(opened.size(), 1); // the reads went to the one reading

    // Closed: the wait ends with it, and nothing reads the page any more.
    session->close();
    QVERIFY(!core.take().isWaiting(entry.手机号));
    QVERIFY(!core.reader(entry.手机号));
    // Deleted once out of its own call, and what read for it with it.
    QTRY_VERIFY(!session);
    QTRY_COMPARE_WITH_TIMEOUT(core.jobs().count(), 0, kSiteWaitMs);
}

SITE_TEST_MAIN(ReaderTest)
void ReaderTest::doneLineStaysUntilTheUserActs()
{
    auto watched = watchRow(0, 200, site->config());
    QVERIFY(watched);
    MessageReader &reader = *watched->reader;
    const QString done = QStringLiteral("验证码 482913 已复制");
    watched->session->setDone(done);
    QCOMPARE(reader.statusLine()->text(), done);
    // Refreshes come; the line stays, the refresh time beside it.
    const QRegularExpression refreshed(QStringLiteral("^验证码 482913 已复制 · 已刷新 \\d\\d:\\d\\d:\\d\\d$"));
    QTRY_VERIFY_WITH_TIMEOUT(refreshed.match(reader.statusLine()->text()).hasMatch(), kSiteWaitMs);
    // The user copies a message: the line is the reader's own again.
    reader.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&reader));
    reader.table()->selectRow(0);
    reader.table()->setFocus();
    QTRY_VERIFY(reader.table()->hasFocus());
    QTest::keySequence(reader.table(), QKeySequence::Copy);
    QVERIFY2(reader.statusLine()->text().startsWith(QStringLiteral("已刷新 ")),
             qPrintable(reader.statusLine()->text()));
}

#include "tst_reader.moc"
