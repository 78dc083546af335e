#include "modalcatcher.h"
#include "numbersite.h"
#include "numbertable.h"
#include "numberwindow.h"
#include "pageclient.h"
#include "rowpacer.h"
#include "siterequests.h"
#include "sitetest.h"
#include "windowfixture.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The first row in view whose button is not shown in its cell, or a shown
// button that belongs to no row in view; empty when all is in place.
QString misplacedButton(QTableWidget *table)
{
    const int first = table->rowAt(0);
    int last = table->rowAt(table->viewport()->height() - 1);
    if (last < 0)
        last = table->rowCount() - 1;
    QSet<QWidget *> inView;
    for (int row = first; first >= 0 && row <= last; ++row) {
        QWidget *button = table->cellWidget(row, 4);
        inView.insert(button);
        if (!button || !button->isVisible() || button->parentWidget() != table->viewport()
            || button->geometry() != table->visualRect(table->model()->index(row, 4)))
            return QStringLiteral("row %1").arg(row);
    }
    for (QPushButton *shown : table->viewport()->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (shown->isVisible() && !inView.contains(shown))
            return QStringLiteral("a stray button at %1,%2").arg(shown->x()).arg(shown->y());
    return {};
}

// Calls seen for every event of one type that an object receives.
class EventSpy : public QObject
{
public:
    EventSpy(QObject *watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type)
        , m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

} // namespace

class NumberWindowTest : public SiteTest
{
    Q_OBJECT
public:
    NumberWindowTest()
        : SiteTest(QStringList{"--pages", "3", "--cards", "4"})
    {
    }

private slots:
    void windowTitleTableAndLayout();
    void fittedToTheScreen_data();
    void fittedToTheScreen();
    void controlsAndTabOrder();
    void collectionFillsTableInPageOrder();
    void collectionWithNoEntries_data();
    void collectionWithNoEntries();
    void failureKeepsRowsAndRestoresButton_data();
    void failureKeepsRowsAndRestoresButton();
    void centredOnlyAtTheFirstShow();
    void rowsOfABurstGoInSlices();
    void framesTakeTurnsWithTheLoop();
    void progressOnTheButton();
    void completionBoxFollowsTheLastPage();
    void closingDuringHangingRequest();
    void buttonsSitInTheirCells();
};

void NumberWindowTest::windowTitleTableAndLayout()
{
    WindowFixture w(site->config());
    QCOMPARE(w->windowTitle(), QStringLiteral("Quorvane Talmerig by: vesko"));
    // 1160 x 700 where it fits; the test screen (800 x 600) is smaller.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(w->size(), QSize(1160, 700).boundedTo(available.size()));
    QVERIFY(!w->windowIcon().isNull());
    QCOMPARE(w->frameGeometry().center(), available.center());

    QTableWidget *t = w.tableWidget;
    QCOMPARE(t->columnCount(), 5);
    QCOMPARE(t->rowCount(), 0);
    const QStringList headers{"ID", "手机号码", "号码状态", "国家", "阅读短信"};
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(t->horizontalHeaderItem(c)->text(), headers[c]);
        QCOMPARE(t->horizontalHeader()->sectionResizeMode(c), QHeaderView::Stretch);
    }
    QVERIFY(t->verticalHeader()->isHidden());
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(t->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(t->showGrid());
    QCOMPARE(t->contextMenuPolicy(), Qt::CustomContextMenu);

    auto *vbox = qobject_cast<QVBoxLayout *>(w->layout());
    QVERIFY(vbox);
    QCOMPARE(vbox->count(), 2);
    QCOMPARE(vbox->itemAt(0)->widget(), t);
    auto *hbox = qobject_cast<QHBoxLayout *>(vbox->itemAt(1)->layout());
    QVERIFY(hbox);
    const QList<QWidget *> row{w.butup, w.butadd, w.lable};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(hbox->itemAt(i)->widget(), row[i]);
        QCOMPARE(hbox->stretch(i), 2);
        QCOMPARE(hbox->itemAt(i)->alignment(), Qt::AlignCenter);
    }
}

Q_DECLARE_METATYPE(QMargins)

void NumberWindowTest::fittedToTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("placed"); // the client area
    const QMargins titled(8, 31, 8, 8);
    QTest::newRow("full HD, room to spare") << QRect(0, 0, 1920, 1040) << titled << QRect(380, 181, 1160, 700);
    QTest::newRow("150 % on full HD: too short with its title bar")
        << QRect(0, 0, 1280, 693) << titled << QRect(60, 31, 1160, 654);
    QTest::newRow("small and narrow") << QRect(0, 0, 1024, 600) << titled << QRect(8, 31, 1008, 561);
    QTest::newRow("second screen, no frame yet")
        << QRect(1920, 0, 1366, 728) << QMargins() << QRect(1920 + 103, 14, 1160, 700);
}

void NumberWindowTest::fittedToTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QRect, placed);
    const QRect got = NumberWindow::fittedGeometry(available, frame);
    QCOMPARE(got, placed);
    QVERIFY(available.contains(got.marginsAdded(frame)));
}

void NumberWindowTest::controlsAndTabOrder()
{
    WindowFixture w(site->config());
    QCOMPARE(w.butadd->text(), QStringLiteral("获取手机号码"));
    QCOMPARE(w.butup->text(), QStringLiteral("关于软件"));
    QCOMPARE(w.lable->text(), QStringLiteral("<a href=\"#\" style=\"color:red\">赞助</a>"));
    QCOMPARE(w.lable->font().family(), QStringLiteral("Roman times"));
    QCOMPARE(w.lable->font().pointSize(), 12);
    QVERIFY(w.lable->font().bold());

    QCOMPARE(w.lable->nextInFocusChain(), w.butadd);
    QCOMPARE(w.butadd->nextInFocusChain(), w.butup);
    QCOMPARE(w.butup->nextInFocusChain(), w.tableWidget);
    w->show();
    QApplication::setActiveWindow(&w.window);
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTRY_COMPARE(QApplication::focusWidget(), w.butadd);
}

void NumberWindowTest::collectionFillsTableInPageOrder()
{
    QStringList numbers, statuses, countries;
    PageClient reference(site->config());
    for (int page = 0; page < 3; ++page) {
        for (const NumberEntry &e : get_listing(reference, listingPageUrl(site->baseUrl(), page)).entries) {
            numbers << e.手机号;
            statuses << e.状态;
            countries << e.国家;
        }
    }
    QCOMPARE(numbers.size(), 12);
    site->clear();
    site->setFault("/dl/1.html", Fault::Latency, "300");

    WindowFixture w(site->config());
    w->show();
    // Rows of an earlier collection, cleared by the click.
    for (int i = 0; i < 3; ++i)
        w->addItem(NumberEntry{QStringLiteral("+1000000000%1").arg(i), QString(), QString(), QString()});
    ModalCatcher boxes;
    QTest::mouseClick(w.butadd, Qt::LeftButton);
    QVERIFY(!w.butadd->isEnabled());
    QCOMPARE(w.tableWidget->rowCount(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 30000);
    QCOMPARE(boxes.seen[0].title, QStringLiteral("提示"));
    QCOMPARE(boxes.seen[0].text, QStringLiteral("所有数据采集完毕!"));
    QVERIFY(w.butadd->isEnabled());

    QStringList ids;
    for (int i = 1; i <= 12; ++i)
        ids << QString::number(i);
    QCOMPARE(w.column(0), ids);
    QCOMPARE(w.column(1), numbers);
    QCOMPARE(w.column(2), statuses);
    QCOMPARE(w.column(3), countries);
    // Every row in view has its button in its own cell, rows appended in bulk
    // included; a row scrolled into view gets its own.
    QTRY_COMPARE(misplacedButton(w.tableWidget), QString());
    for (int row = 0; row < 12; ++row) {
        for (int c = 0; c < 4; ++c)
            QCOMPARE(w.tableWidget->item(row, c)->textAlignment(), int(Qt::AlignHCenter | Qt::AlignVCenter));
        w.tableWidget->scrollToItem(w.tableWidget->item(row, 0));
        QTRY_VERIFY(w.tableWidget->cellWidget(row, 4));
        QCOMPARE(qobject_cast<QPushButton *>(w.tableWidget->cellWidget(row, 4))->text(), QStringLiteral("阅读短信"));
    }
    // All twenty pages were asked for, in order; 3 to 19 are the site's 404 page.
    QList<QByteArray> expected;
    for (int page = 0; page < 20; ++page)
        expected << "/dl/" + QByteArray::number(page) + ".html";
    QCOMPARE(site->requestedPaths(), expected);
}

void NumberWindowTest::collectionWithNoEntries_data()
{
    QTest::addColumn<QStringList>("site");
    QTest::addColumn<QString>("box");
    // Its first page with no number on it today: done, with nothing.
    QTest::newRow("the site's empty page")
        << QStringList{"--pages", "1", "--cards", "0"} << QStringLiteral("所有数据采集完毕!");
    // No listing page at all: no site at this address.
    QTest::newRow("no page at all") << QStringList{"--pages", "0"} << QStringLiteral("获取手机号码失败!");
}

void NumberWindowTest::collectionWithNoEntries()
{
    QFETCH(QStringList, site);
    QFETCH(QString, box);
    SampleSite empty(site);
    QVERIFY(empty.isRunning());
    WindowFixture w(empty.config());
    ModalCatcher boxes;
    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{box}, 30000);
    QCOMPARE(w.tableWidget->rowCount(), 0);
    QTRY_VERIFY(w.butadd->isEnabled());
}

void NumberWindowTest::failureKeepsRowsAndRestoresButton_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("arg");
    QTest::addColumn<QString>("why"); // in the box's details
    QTest::newRow("reset") << Fault::Reset << QByteArray() << QString();
    QTest::newRow("503 with Retry-After")
        << Fault::Status << QByteArray("503") << QStringLiteral("HTTP 503 Service Unavailable (Retry-After: 120)");
    QTest::newRow("429 with Retry-After")
        << Fault::Status << QByteArray("429") << QStringLiteral("HTTP 429 Too Many Requests (Retry-After: 120)");
    QTest::newRow("403") << Fault::Status << QByteArray("403") << QStringLiteral("HTTP 403 Forbidden");
}

void NumberWindowTest::failureKeepsRowsAndRestoresButton()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, arg);
    QFETCH(QString, why);
    site->setFault("/dl/1.html", fault, arg);
    WindowFixture w(site->config());
    // First the box, then the button, as when the box blocked the window.
    QList<bool> enabledWhileBoxOpen;
    ModalCatcher boxes([&](QWidget *) { enabledWhileBoxOpen << w.butadd->isEnabled(); });
    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 30000);
    QCOMPARE(boxes.seen[0].title, QStringLiteral("提示"));
    QCOMPARE(boxes.seen[0].text, QStringLiteral("获取手机号码失败!"));
    QVERIFY(boxes.seen[0].details.startsWith(QString::fromUtf8(site->baseUrl() + "/dl/1.html: ")));
    QVERIFY(boxes.seen[0].details.endsWith(why));
    // Qt's own captions are Chinese too.
    QStringList captions = boxes.seen[0].buttons;
    captions.sort();
    QCOMPARE(captions, (QStringList{"显示详情...", "确定"}));
    QCOMPARE(enabledWhileBoxOpen, QList<bool>{false});
    QTRY_VERIFY(w.butadd->isEnabled());
    QCOMPARE(w.butadd->text(), QStringLiteral("获取手机号码"));
    QCOMPARE(w.column(0), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(w.queue.size(), 0);

    // No completion box follows (it would wait in the queue by now), and the
    // next collection starts clean.
    QVERIFY(w.window.dialogs().isEmpty());
    QCOMPARE(boxes.seen.size(), 1);
    site->setFault("/dl/1.html", Fault::None);
    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, 30000);
    QCOMPARE(boxes.seen[1].text, QStringLiteral("所有数据采集完毕!"));
    QCOMPARE(w.tableWidget->rowCount(), 12);
}

void NumberWindowTest::centredOnlyAtTheFirstShow()
{
    WindowFixture w(site->config());
    w->setMinimumSize(0, 0);
    w->resize(400, 300);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // Where the user puts it, it stays, through a hide and show and a restore.
    const QPoint put = w->pos() + QPoint(37, 23);
    w->move(put);
    QTRY_COMPARE(w->pos(), put);
    w->hide();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QTRY_COMPARE(w->pos(), put);
    w->showMinimized();
    QTRY_VERIFY(w->isMinimized());
    w->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QTRY_COMPARE(w->pos(), put);
}

void NumberWindowTest::progressOnTheButton()
{
    site->setFault("/dl/2.html", Fault::Gate);
    WindowFixture w(site->config());
    ModalCatcher boxes;
    w.butadd->click();
    QCOMPARE(w.butadd->text(), QStringLiteral("采集中 0/20"));
    QTRY_COMPARE_WITH_TIMEOUT(w.butadd->text(), QStringLiteral("采集中 2/20"), kSiteWaitMs);
    QVERIFY(!w.butadd->isEnabled());
    QCOMPARE(w.column(0).size(), 8); // pages 0 and 1 are in
    site->openGate("/dl/2.html");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{"所有数据采集完毕!"}, 30000);
    QCOMPARE(w.butadd->text(), QStringLiteral("获取手机号码"));
    QVERIFY(w.butadd->isEnabled());

    // A failure puts the caption back as well.
    site->setFault("/dl/2.html", Fault::Reset);
    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, 30000);
    QCOMPARE(boxes.seen[1].text, QStringLiteral("获取手机号码失败!"));
    QTRY_COMPARE(w.butadd->text(), QStringLiteral("获取手机号码"));
    QVERIFY(w.butadd->isEnabled());
}

void NumberWindowTest::completionBoxFollowsTheLastPage()
{
    // The last page is held until every page before it is in; from its
    // answer to the box is what a user waits at the end. The figure goes to
    // the log (tools/windows/run-tests.sh prints it for the Windows build).
    site->setFault("/dl/19.html", Fault::Gate);
    WindowFixture w(site->config());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QElapsedTimer sinceLastPage;
    double boxAfterMs = -1;
    ModalCatcher boxes([&](QWidget *) { boxAfterMs = sinceLastPage.nsecsElapsed() / 1e6; }, 1);
    w.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.butadd->text(), QStringLiteral("采集中 19/20"), kSiteWaitMs);
    QCOMPARE(w.tableWidget->rowCount(), 12);
    QVERIFY(boxes.seen.isEmpty());
    sinceLastPage.start();
    site->openGate("/dl/19.html");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{"所有数据采集完毕!"}, kSiteWaitMs);
    QVERIFY(boxAfterMs > 0);
    qInfo("last page to completion box: %.1f ms", boxAfterMs);
}

void NumberWindowTest::closingDuringHangingRequest()
{
    site->setFault("/dl/0.html", Fault::Hang);
    SiteConfig config = site->config();
    config.limits.stall = config.limits.total = std::chrono::milliseconds(120000);
    auto w = std::make_unique<WindowFixture>(config);
    (*w)->show();
    w->butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), 1, kSiteWaitMs);
    QElapsedTimer timer;
    timer.start();
    (*w)->close();
    w.reset(); // must stop and wait for the worker, not abort
    // The request's own limits are two minutes away: only the interruption ends it sooner.
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
}

void NumberWindowTest::buttonsSitInTheirCells()
{
    WindowFixture w(site->config());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    for (int i = 0; i < 300; ++i)
        w->addItem(NumberEntry{QStringLiteral("+86130%1").arg(i, 8, 10, QLatin1Char('0')), QString(),
                               QStringLiteral("在线"), QStringLiteral("中国")});
    QTableWidget *table = w.tableWidget;
    QTRY_COMPARE(misplacedButton(table), QString());

    for (int screen = 0; screen < 3; ++screen) {
        table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QTRY_COMPARE(misplacedButton(table), QString());
    }
    table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_COMPARE(misplacedButton(table), QString());

    // Deleting a row in view, and one above it, moves the rows below up.
    table->removeRow(table->rowAt(table->viewport()->height() / 2));
    QTRY_COMPARE(misplacedButton(table), QString());
    table->removeRow(0);
    QTRY_COMPARE(misplacedButton(table), QString());
    table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    QTRY_COMPARE(misplacedButton(table), QString());
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
    QTRY_COMPARE(misplacedButton(table), QString());

    // A row gets its button when it first comes into view, and keeps it:
    // rows nobody has scrolled to have none.
    QCOMPARE(table->rowCount(), 298);
    QVERIFY(!table->cellWidget(table->rowAt(table->viewport()->height() - 1) + 40, 4));
    QHash<int, QWidget *> seen;
    table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    for (;;) {
        QTRY_COMPARE(misplacedButton(table), QString());
        const int last = table->rowAt(table->viewport()->height() - 1);
        for (int row = table->rowAt(0); row <= (last < 0 ? table->rowCount() - 1 : last); ++row) {
            auto *button = qobject_cast<QPushButton *>(table->cellWidget(row, 4));
            QCOMPARE(button->text(), QStringLiteral("阅读短信"));
            QVERIFY(seen.value(row, button) == button);
            seen.insert(row, button);
        }
        if (table->verticalScrollBar()->value() == table->verticalScrollBar()->maximum())
            break;
        table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    }
    QCOMPARE(seen.size(), 298);
    QCOMPARE(QSet<QWidget *>(seen.begin(), seen.end()).size(), 298);
}

void NumberWindowTest::rowsOfABurstGoInSlices()
{
    // Sixty rows arrive at once, each taking 2 ms to add: the event loop must
    // get its turns in between, not only after them, and a step queued after
    // them waits for the last.
    QStringList events;
    RowPacer rows([&](const NumberEntry &) {
        QThread::msleep(2);
        events << "E";
    });
    for (int i = 0; i < 60; ++i)
        rows.add(NumberEntry{});
    rows.then([&] { events << "END"; });
    QTimer turns;
    connect(&turns, &QTimer::timeout, this, [&] {
        if (!events.isEmpty() && events.last() == "E")
            events << "turn";
    });
    turns.start(1);
    QTRY_VERIFY_WITH_TIMEOUT(events.contains("END"), kSiteWaitMs);
    QCOMPARE(events.count("E"), 60);
    QCOMPARE(events.last(), QStringLiteral("END"));
    const int firstEntry = events.indexOf("E");
    const int lastEntry = events.lastIndexOf("E");
    QVERIFY2(events.mid(firstEntry, lastEntry - firstEntry).contains("turn"), qPrintable(events.join(' ')));

    // A job's rows and steps dropped together; other jobs' stay.
    turns.stop();
    events.clear();
    rows.add(NumberEntry{}, 1);
    rows.add(NumberEntry{}, 2);
    rows.then([&] { events << "STEP 1"; }, 1);
    rows.then([&] { events << "STEP 2"; }, 2);
    rows.add(NumberEntry{}, 1);
    rows.drop(1);
    QTRY_COMPARE(events, (QStringList{"E", "STEP 2"}));
}

void NumberWindowTest::framesTakeTurnsWithTheLoop()
{
    // Rows into a shown number table, as the window adds them. Each frame
    // takes turns of its own: the rows go in, are laid out, then painted, with
    // the loop's timers between; rows below the view are not painted at all;
    // a step waits for the rows before it to be shown.
    NumberTable table(0, 2);
    table.verticalHeader()->hide(); // as the window's: its width would follow the row count
    table.resize(300, 200);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QStringList events;
    EventSpy painted(table.viewport(), QEvent::Paint, [&] { events << "P"; });
    RowPacer rows([&](const NumberEntry &) {
        if (events.isEmpty() || events.last() != "E")
            events << "E";
        table.holdLayout();
        table.insertRow(table.rowCount());
        table.setItem(table.rowCount() - 1, 0, new QTableWidgetItem(QStringLiteral("row")));
        QThread::usleep(200);
    });
    rows.setView({{},
                  [&] {
                      const bool paint = table.layOutAdded();
                      events << (paint ? "L+" : "L-");
                      return paint;
                  },
                  [&] { table.paintNow(); }});
    QTimer turns;
    connect(&turns, &QTimer::timeout, this, [&] {
        if (!events.isEmpty() && events.last() != "turn")
            events << "turn";
    });
    turns.start(0);
    // The view's first paint, and those the window system asks for after
    // it (Wine's, late on a loaded machine), come before the frames: the
    // frames start from a view that has been quiet for a second.
    const auto settle = [&] {
        table.viewport()->update();
        QTRY_VERIFY(events.contains("P"));
        QElapsedTimer quiet;
        QElapsedTimer waited;
        quiet.start();
        waited.start();
        for (int paints = events.count("P"); quiet.elapsed() < 1000;) {
            QTest::qWait(50);
            if (events.count("P") != paints) {
                paints = events.count("P");
                quiet.restart();
            }
            QVERIFY2(waited.elapsed() < kSiteWaitMs, "the view never stopped painting");
        }
        QTRY_VERIFY(events.last() == "turn");
        events.clear();
    };
    settle();
    if (QTest::currentTestFailed()) // a check in settle() leaves it only
        return;
    for (int i = 0; i < 300; ++i)
        rows.add(NumberEntry{});
    rows.then([&] { events << "END"; });
    QTRY_VERIFY_WITH_TIMEOUT(events.contains("END"), kSiteWaitMs);
    turns.stop();
    const QString log = events.join(' ');
    QVERIFY2(events.count("E") > 2, qPrintable(log));
    // The first frame fills the view and is painted once; later frames go
    // in below it and are not painted.
    QVERIFY2(log.startsWith(QStringLiteral("E turn L+ turn P turn")), qPrintable(log));
    QCOMPARE(events.count("P"), 1);
    QCOMPARE(events.count("L-"), events.count("E") - 1);
    for (int i = 0; i < events.size(); ++i) {
        if (events[i] == "E")
            QVERIFY2(events.value(i + 1) == "turn" && events.value(i + 2).startsWith('L'), qPrintable(log));
    }
    QVERIFY2(events.lastIndexOf("END") > events.lastIndexOf("L-"), qPrintable(log));
    // The scroll bar knows every row, as a full layout would have it.
    const int maximum = table.verticalScrollBar()->maximum();
    QVERIFY(maximum > 0);
    table.doItemsLayout();
    QCOMPARE(table.verticalScrollBar()->maximum(), maximum);

    // Rows that go in where they are seen are painted, once a frame.
    table.setRowCount(2);
    turns.start(0);
    settle(); // the view's own layout and paint
    if (QTest::currentTestFailed())
        return;
    for (int i = 0; i < 3; ++i)
        rows.add(NumberEntry{});
    rows.then([&] { events << "END"; });
    QTRY_VERIFY(events.contains("END"));
    QCOMPARE(events.mid(0, events.indexOf("END") + 1).join(' '), QStringLiteral("E turn L+ turn P turn END"));
    QCOMPARE(table.rowCount(), 5);
    const int shownMaximum = table.verticalScrollBar()->maximum();
    table.doItemsLayout();
    QCOMPARE(table.verticalScrollBar()->maximum(), shownMaximum);
}

SITE_TEST_MAIN(NumberWindowTest)
#include "tst_window.moc"
