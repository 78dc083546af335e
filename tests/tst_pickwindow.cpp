/*
 * Runs the picker window, the take flow and the message reader together against the test site.
 * Most tests open the picker through openPicker(), which returns once all 8 numbers are checked;
 * those about moving rows use openPickerHeld(), which holds back 24 pages until the test opens
 * their gates. The modal reader is worked by a Script, whose timer goes on running inside the
 * reader's own loop, so a script has to exist before the call that opens the reader. What the
 * steps saw is kept in local variables and compared after the script has ended.
 */
#include "cells.h"
#include "columnfit.h"
#include "menudriver.h"
#include "messagereader.h"
#include "modalcatcher.h"
#include "numbercommands.h"
#include "numberpicker.h"
#include "pageclient.h"
#include "pickermodel.h"
#include "savednumbersdialog.h"
#include "siterequests.h"
#include "sitetest.h"
#include "storewait.h"
#include "windowfixture.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

// The picker against a site that writes Beijing time, on a machine whose
// zone may be any other.
class PickWindowTest : public SiteTest
{
    Q_OBJECT
public:
    // The tests rely on these numbers: page 0 has 8 cards, and 3 pages of 8 give the 24 rows of
    // openPickerHeld(). The zone is in minutes: 480 / 60 = 8 hours ahead of UTC.
    PickWindowTest()
        : SiteTest(QStringList{"--pages", "3", "--cards", "8", "--zone", "480"})
    {
    }

private slots:
    void checksTheTableNumbers();
    void wantedServiceGoesLast();
    void countryBoxHidesTheOthers();
    void readsFromThePickerAndClosesWithTheWindow();
    void viewStaysPutWhileResultsCome();
    void selectionFollowsTheChoice_data();
    void selectionFollowsTheChoice();
    void columnsShowTheirTexts();
    void saveShowsInTheOpenSavedList();
    void useThisNumberWaitsForItsCode();
    // The core's check chooses, and the take runs, with no picker window.
    void takeWithoutThePickerWindow();
    // "被拒绝" by the keyboard: the next number at once; the refused one is
    // never chosen for that service again, across a restart, but still is
    // for others.
    void refusedNumberIsNotTakenAgain();
    // A record that cannot be written: the refusal counts all the same.
    void refusalCountsWhenTheRecordCannotBeWritten();
    // A saved number waits for a service's code again, as at a re-login.
    void savedNumberWaitsAgain();

private:
    // The main window, its table filled with page 0, and the picker opened
    // from the menu and done checking; null on a failure.
    [[nodiscard]] NumberPicker *openPicker(WindowFixture &w);
    // The main window with 24 numbers whose pages the site holds, and the
    // picker opened small on them, its check waiting; null on a failure.
    [[nodiscard]] NumberPicker *openPickerHeld(WindowFixture &w, QStringList &numbers);
    // Filled by openPicker() alone; a test that opens the picker another way must fetch its own
    // listing.
    QList<NumberEntry> m_page0;
};

// A cell as the picker shows it.
static QVariant cell(const NumberPicker &picker, int row, int column, int role = Qt::DisplayRole)
{
    // rows() is the sorted and filtered model, so a row here is the place on screen, not the place
    // in the table, and it changes as results come.
    return picker.rows()->index(row, column).data(role);
}

// Numbers hidden by the country box are missing from the result.
static QStringList columnOf(const NumberPicker &picker, int column)
{
    QStringList out;
    for (int row = 0; row < picker.rows()->rowCount(); ++row)
        out << cell(picker, row, column).toString();
    return out;
}

// The checks return null instead of failing here, so each caller must test the pointer before it
// goes on.
NumberPicker *PickWindowTest::openPicker(WindowFixture &w)
{
    PageClient client(site->config());
    m_page0 = get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries;
    if (m_page0.size() != 8)
        return nullptr;
    w->show();
    for (const NumberEntry &e : m_page0)
        w->addItem(e);
    // Made before generateMenu() so that it is there when the menu opens; missing can be read once
    // that call is back.
    MenuDriver menu(QStringLiteral("挑选号码…"));
    w->generateMenu(QPoint(40, 40));
    if (menu.missing || !w.app.picker())
        return nullptr;
    NumberPicker *picker = w.app.picker();
    // The count includes numbers whose page could not be read, so this text also comes when a test
    // has broken one of the connections.
    const QString done = QStringLiteral("已检查 8/8");
    if (!QTest::qWaitFor([&] { return picker->statusLine()->text().startsWith(done); }, kSiteWaitMs))
        return nullptr;
    return picker;
}

NumberPicker *PickWindowTest::openPickerHeld(WindowFixture &w, QStringList &numbers)
{
    PageClient client(site->config());
    w->show();
    for (int page = 0; page < 3; ++page) {
        const Extracted<NumberEntry> listing = get_listing(client, listingPageUrl(site->baseUrl(), page));
        if (listing.entries.size() != 8)
            return nullptr;
        for (const NumberEntry &e : listing.entries) {
            w->addItem(e);
            numbers << e.手机号;
            // The gate must be set before the picker opens, as opening it starts the check and a
            // page could be answered at once.
            site->setFault(messagePageUrl("", e.手机号), Fault::Gate);
        }
    }
    MenuDriver menu(QStringLiteral("挑选号码…"));
    w->generateMenu(QPoint(40, 40));
    NumberPicker *picker = w.app.picker();
    if (menu.missing || !picker)
        return nullptr;
    // Small enough that 24 rows do not fit; the callers wait for a scroll bar with a range.
    picker->resize(700, 320);
    // Exposed does not mean filled: callers still wait for the 24 rows and for the view to lay
    // them out.
    return QTest::qWaitForWindowExposed(picker) ? picker : nullptr;
}

void PickWindowTest::checksTheTableNumbers()
{
    // The first number of the page has 25 messages, the second none; the
    // fourth's connection breaks.
    WindowFixture w(site->config());
    PageClient client(site->config());
    const QList<NumberEntry> page = get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries;
    QCOMPARE(page.size(), 8);
    // Set before openPicker(), which returns only when the check is over.
    site->setFault(messagePageUrl("", page[3].手机号), Fault::Reset);
    NumberPicker *picker = openPicker(w);
    QVERIFY(picker);
    QCOMPARE(picker->windowTitle(), QStringLiteral("挑选号码"));
    // A window of its own, not a child of the main one.
    QVERIFY(!picker->parentWidget());
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << picker->rows()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"手机号码", "国家", "最近短信", "24小时短信", "用过的服务"}));

    // Alive first, each newest message minutes old in the site's zone (not
    // hours off, whatever this machine's zone); then none; then the failure.
    const QStringList numbers = columnOf(*picker, PickerModel::NumberColumn);
    const QStringList latest = columnOf(*picker, PickerModel::LatestColumn);
    QCOMPARE(numbers.size(), 8);
    QCOMPARE(numbers.last(), page[3].手机号);
    QCOMPARE(latest.last(), QStringLiteral("读取失败"));
    QVERIFY(!cell(*picker, 7, 0, Qt::ToolTipRole).toString().isEmpty()); // the reason
    // Of the 8 rows, 0 to 5 have recent messages, 6 is the empty number and 7 the failed one. The
    // status line's count of 6 below is the same six.
    QCOMPARE(numbers[6], page[1].手机号);
    QCOMPARE(latest[6], QStringLiteral("无短信"));
    // Accepts "刚刚" and 1 to 22 minutes. A time read in the wrong zone would be hours off and match
    // neither.
    const QRegularExpression minutes(QStringLiteral("^(刚刚|([1-9]|1[0-9]|2[0-2]) 分钟前)$"));
    for (int row = 0; row < 6; ++row)
        QVERIFY2(minutes.match(latest[row]).hasMatch(), qPrintable(latest.join('|')));
    QVERIFY(picker->statusLine()->text().contains(QStringLiteral("24 小时内有短信 6 个")));
    // One request a number, and no more; libcurl asks once more when a
    // kept-alive connection dies before answering, as the reset one may.
    QSet<QByteArray> asked;
    // The set gives the distinct numbers asked for, the counter also the repeats: one retry makes
    // 8 and 9.
    int requests = 0;
    for (const QByteArray &path : site->requestedPaths()) {
        if (path.startsWith("/message/")) {
            asked.insert(path);
            ++requests;
        }
    }
    QCOMPARE(asked.size(), 8);
    QVERIFY2(requests <= 9, qPrintable(QString::number(requests)));
}

void PickWindowTest::wantedServiceGoesLast()
{
    WindowFixture w(site->config());
    NumberPicker *picker = openPicker(w);
    QVERIFY(picker);
    // Typed in lower case, while the tooltips below must carry the service's usual spelling.
    picker->wantedField()->setText(QStringLiteral("telegram"));
    // Every number Telegram wrote to lately is greyed, after every other,
    // and says when.
    bool used = false;
    int usedRows = 0;
    for (int row = 0; row < picker->rows()->rowCount(); ++row) {
        const QString why = cell(*picker, row, 0, Qt::ToolTipRole).toString();
        const bool thisUsed = why.startsWith(QLatin1String("Telegram ")) && why.endsWith(QStringLiteral("发过短信"));
        // Once one row is of the used kind, all rows after it must be: an unused row below a used
        // one fails.
        QVERIFY2(!used || thisUsed, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(why)));
        used = used || thisUsed;
        usedRows += thisUsed;
        // The colour must be set for the used rows and left unset for the others, so grey and
        // reason go together.
        QCOMPARE(cell(*picker, row, 0, Qt::ForegroundRole).isValid(), thisUsed);
    }
    // With all rows of one kind the order check above would pass without testing anything, so both
    // kinds must be present.
    QVERIFY(usedRows > 0);
    QVERIFY(usedRows < picker->rows()->rowCount());
}

void PickWindowTest::countryBoxHidesTheOthers()
{
    WindowFixture w(site->config());
    NumberPicker *picker = openPicker(w);
    QVERIFY(picker);
    QCOMPARE(picker->countryBox()->itemText(0), QStringLiteral("全部国家"));
    const QString country = m_page0[0].国家;
    const int index = picker->countryBox()->findText(country);
    // Not found is -1, and 0 is the entry for all countries, so a real country is above 0.
    QVERIFY(index > 0);
    picker->countryBox()->setCurrentIndex(index);
    // QComboBox sends activated() for a user's choice but not for setCurrentIndex(), so the test
    // sends it itself.
    emit picker->countryBox()->activated(index);
    const QStringList countries = columnOf(*picker, PickerModel::CountryColumn);
    QVERIFY(!countries.isEmpty());
    for (const QString &c : countries)
        QCOMPARE(c, country);
    // Counted from the listing, so that a row of this country wrongly hidden is noticed as well as
    // a foreign one shown.
    int expected = 0;
    for (const NumberEntry &e : m_page0)
        expected += e.国家 == country;
    QCOMPARE(countries.size(), expected);
}

void PickWindowTest::readsFromThePickerAndClosesWithTheWindow()
{
    WindowFixture w(site->config());
    NumberPicker *picker = openPicker(w);
    QVERIFY(picker);
    QString readerNumber;
    // In place before the double click opens the reader. It notes the first cell, or "?" when the
    // table has no row, so an empty reader can be told from one that never opened.
    ModalCatcher catcher([&](QWidget *m) {
        if (auto *reader = qobject_cast<MessageReader *>(m))
            readerNumber = reader->table()->item(0, 0) ? reader->table()->item(0, 0)->text() : QStringLiteral("?");
    });
    const QString number = picker->numberAt(0);
    emit picker->table()->doubleClicked(picker->rows()->index(0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(readerNumber, number, kSiteWaitMs);
    // Closing may delete the picker, and a plain pointer would then dangle. Deleted or hidden both
    // pass.
    QPointer<NumberPicker> open = picker;
    w->close();
    QTRY_VERIFY(open.isNull() || !open->isVisible());
}

void PickWindowTest::viewStaysPutWhileResultsCome()
{
    // 24 numbers in a window that shows a few: the user scrolls to the
    // middle and selects a row while every result is still to come.
    WindowFixture w(site->config());
    QStringList numbers;
    NumberPicker *picker = openPickerHeld(w, numbers);
    QVERIFY(picker);
    QTRY_COMPARE(picker->rows()->rowCount(), 24); // once the window is up
    QScrollBar *bar = picker->table()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0); // once the view has laid its rows out
    bar->setValue(bar->maximum() / 2);
    // Read back from the bar, as this is the value that must still be there at the end.
    const int scrolled = bar->value();
    // rowAt() gives -1 where there is no row; a row above 0 also shows that the view really was
    // scrolled.
    const int row = picker->table()->rowAt(picker->table()->viewport()->height() / 2);
    QVERIFY(row > 0);
    picker->table()->selectRow(row);
    // The number is remembered, not the row, because the row will change when results are sorted
    // in.
    const QString chosen = picker->numberAt(row);
    QVERIFY(!chosen.isEmpty());

    for (const QString &number : numbers)
        site->openGate(messagePageUrl("", number));
    QStringList before;
    for (int r = 0; r < picker->rows()->rowCount(); ++r)
        before << picker->numberAt(r);
    QVERIFY(QTest::qWaitFor([&] { return picker->statusLine()->text().startsWith(QStringLiteral("已检查 24/24")); },
                            kSiteWaitMs));
    QStringList after;
    for (int r = 0; r < picker->rows()->rowCount(); ++r)
        after << picker->numberAt(r);
    QVERIFY(after != before); // rows did move
    // The user's place is the bar's value: rows may change beneath it but the view must not jump.
    QCOMPARE(bar->value(), scrolled);
    // Still one row selected, and still the same number, wherever it now stands.
    const QModelIndexList selected = picker->table()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data().toString(), chosen);
}

void PickWindowTest::selectionFollowsTheChoice_data()
{
    // Names what the user does before the results come; each name picks a branch in the test, and
    // empty means nothing is touched.
    QTest::addColumn<QString>("user");
    QTest::newRow("left alone: it follows") << "";
    QTest::newRow("a click on a row") << "click";
    QTest::newRow("a key in the list") << "key";
    QTest::newRow("the wheel") << "wheel";
    QTest::newRow("the scroll bar") << "bar";
}

void PickWindowTest::selectionFollowsTheChoice()
{
    // The service is typed before any result: the number "用这个号码" would
    // take changes as results come, and the selection goes with it, in view,
    // until the user selects or scrolls.
    QFETCH(QString, user);
    WindowFixture w(site->config());
    QStringList numbers;
    NumberPicker *picker = openPickerHeld(w, numbers);
    QVERIFY(picker);
    QTRY_COMPARE(picker->rows()->rowCount(), 24);
    QTableView *table = picker->table();
    QScrollBar *bar = table->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // Typed while all pages are still held, so the choice has to be made anew as results arrive.
    picker->wantedField()->setText(QStringLiteral("Telegram"));
    QVERIFY(picker->followsBest());

    QString usersNumber;
    if (user == QLatin1String("click")) {
        // No result is in yet, so row 2 is the same number before and after the click.
        const QRect at = table->visualRect(picker->rows()->index(2, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at.center());
        usersNumber = picker->numberAt(2);
    } else if (user == QLatin1String("key")) {
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Down);
        // Read from the selection, as the row two presses lead to depends on where the current row
        // was.
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        usersNumber = rows.first().data().toString();
    } else if (user == QLatin1String("wheel")) {
        const QPoint at = table->viewport()->rect().center();
        // A turn of -240 is two notches down, at Qt's 120 a notch. The wheel selects nothing, so
        // usersNumber stays empty.
        QWheelEvent wheel(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &wheel);
        QVERIFY(bar->value() > 0);
    } else if (user == QLatin1String("bar")) {
        // triggerAction() is how a user's step on the bar is reported; setValue() would move the
        // bar without it.
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QVERIFY(bar->value() > 0);
    }
    // Any of the four actions ends the following, at once and before a single result.
    QCOMPARE(picker->followsBest(), user.isEmpty());
    // Noted before the window is made lower. A lower view has a longer scroll range, so this value
    // stays reachable and can be compared at the end.
    const int scrolled = bar->value();
    // A few rows in view, so that rows taking their places above the choice
    // push it out of view unless the view follows it: after every result
    // the bold row is in view while the picker follows.
    picker->resize(picker->width(), 220);
    QStringList outOfView;
    // Looks after each status change, since a choice that went out of view and came back would not
    // show at the end.
    connect(&w.core.picker(), &PickerSession::statusChanged, this, [&] {
        const int choice = w.core.picker().choice();
        if (!picker->followsBest() || choice < 0)
            return;
        // choice() is a row of the source model, so it has to be mapped to the shown order before
        // the view is asked where it is.
        const QModelIndex shown = picker->rows()->mapFromSource(picker->rows()->sourceModel()->index(choice, 0));
        // contains() wants the whole cell inside, so a choice half scrolled out counts as out of
        // view.
        if (!table->viewport()->rect().contains(table->visualRect(shown)))
            outOfView << picker->statusLine()->text();
    });

    for (const QString &number : numbers)
        site->openGate(messagePageUrl("", number));
    QVERIFY(QTest::qWaitFor([&] { return picker->statusLine()->text().startsWith(QStringLiteral("已检查 24/24")); },
                            kSiteWaitMs));
    // The choice is the bold row.
    QString best;
    // Kept beside the number because the final check asks whether this row is in view.
    int bestRow = -1;
    for (int row = 0; row < picker->rows()->rowCount(); ++row) {
        if (cell(*picker, row, 0, Qt::FontRole).value<QFont>().bold()) {
            best = picker->numberAt(row);
            bestRow = row;
        }
    }
    QVERIFY(!best.isEmpty());
    QVERIFY2(picker->statusLine()->text().contains(QStringLiteral(" · 推荐 %1 · ").arg(best)),
             qPrintable(picker->statusLine()->text()));
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    if (user.isEmpty()) {
        QVERIFY2(outOfView.isEmpty(), qPrintable(outOfView.join(QLatin1Char('\n'))));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data().toString(), best);
        QVERIFY(table->viewport()->rect().contains(table->visualRect(picker->rows()->index(bestRow, 0))));
        // The rest is about what the user did, and in this case nothing was touched.
        return;
    }
    // The user's: the view where they left it, the selection theirs.
    QCOMPARE(bar->value(), scrolled);
    // After the wheel or the scroll bar the picker must not have selected anything on its own.
    if (usersNumber.isEmpty()) {
        QVERIFY(selected.isEmpty());
    } else {
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data().toString(), usersNumber);
    }
}

void PickWindowTest::columnsShowTheirTexts()
{
    WindowFixture w(site->config());
    NumberPicker *picker = openPicker(w);
    QVERIFY(picker);
    picker->wantedField()->setText(QStringLiteral("Telegram"));
    picker->table()->selectRow(0);
    ModalCatcher catcher;
    // Saving answers with a message box, which the catcher made above collects. The save fills the
    // second table for the check below.
    picker->commands()->save()->trigger();
    QTRY_COMPARE(catcher.texts(), QStringList{QStringLiteral("收藏号码成功!")});
    w.app.showSaved();
    SavedNumbersDialog *list = w.app.savedDialog();
    QVERIFY(list);
    QTRY_COMPARE(rowCount(list->table()), 1);
    QVERIFY(QTest::qWaitForWindowExposed(list));

    // Every column but the last has its header and each of its texts whole,
    // with room to spare; the last takes what is left.
    const auto check = [](QTableView *table) {
        QHeaderView *header = table->horizontalHeader();
        const int last = header->count() - 1;
        QCOMPARE(header->sectionResizeMode(last), QHeaderView::Stretch);
        QVERIFY(qobject_cast<RoomyCells *>(table->itemDelegate()));
        for (int column = 0; column < last; ++column) {
            // The hint is the width the header itself needs, so strictly greater means there is
            // some space left over.
            QVERIFY2(header->sectionSize(column) > header->sectionSizeHint(column),
                     qPrintable(QStringLiteral("header %1").arg(column)));
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QModelIndex index = table->model()->index(row, column);
                // Built to match what the view uses for the cell: its font, the column's width and
                // the row's height. The bold row brings its own font, and its wider text has to
                // fit too.
                QStyleOptionViewItem option;
                option.initFrom(table);
                option.widget = table;
                option.font
                    = index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : table->font();
                option.rect = QRect(0, 0, header->sectionSize(column), table->rowHeight(row));
                QVERIFY2(
                    !RoomyCells::isCut(option, index.data().toString()),
                    qPrintable(
                        QStringLiteral("row %1, column %2: %3").arg(row).arg(column).arg(index.data().toString())));
            }
        }
    };
    // A check that fails leaves the lambda only: the test ends here then.
    check(picker->table());
    if (QTest::currentTestFailed())
        return;
    check(list->table());
    if (QTest::currentTestFailed())
        return;

    // A column cut short gives the whole text as the tooltip.
    QTableView *table = picker->table();
    // Interactive first, so that the width set on the next line holds whatever mode the column
    // had.
    table->horizontalHeader()->setSectionResizeMode(PickerModel::NumberColumn, QHeaderView::Interactive);
    table->horizontalHeader()->resizeSection(PickerModel::NumberColumn, 40);
    const QModelIndex index = picker->rows()->index(0, PickerModel::NumberColumn);
    const QRect at = table->visualRect(index);
    // Sent by hand to the middle of the narrowed cell, so the test does not wait for a resting
    // mouse.
    QHelpEvent help(QEvent::ToolTip, at.center(), table->viewport()->mapToGlobal(at.center()));
    QApplication::sendEvent(table->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    // Compared by its start, as the tooltip may say more after the cell's text.
    QVERIFY2(QToolTip::text().startsWith(index.data().toString()), qPrintable(QToolTip::text()));
    // The tooltip is shared by the whole application and could still be visible in a later test.
    QToolTip::hideText();
}

void PickWindowTest::saveShowsInTheOpenSavedList()
{
    WindowFixture w(site->config());
    NumberPicker *picker = openPicker(w);
    QVERIFY(picker);
    // Opened before the save, so the new row has to reach a list that is already on screen.
    w.app.showSaved();
    QPointer<SavedNumbersDialog> list = w.app.savedDialog();
    QVERIFY(list);
    QCOMPARE(rowCount(list->table()), 0);
    picker->table()->selectRow(2);
    // Read before the save, while row 2 is known to be the one selected.
    const QString number = picker->numberAt(2);
    ModalCatcher catcher;
    picker->commands()->save()->trigger();
    QTRY_COMPARE(catcher.texts(), QStringList{QStringLiteral("收藏号码成功!")});
    QTRY_COMPARE(rowCount(list->table()), 1);
    QCOMPARE(Cell(list->table(), 0, SavedNumbersDialog::NumberColumn).text(), number);
}

namespace {

// Steps run from a timer, so that they go on inside a modal reader's own
// loop: each waits for its condition, then acts. A step that waits too long
// ends the script and closes the reader.
class Script : public QObject
{
public:
    // ready() is asked again at every tick and should only look; act() runs once, when ready()
    // first says yes.
    struct Step
    {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    // The clock starts here, so a script built long before its reader opens uses up part of its
    // first step's time.
    explicit Script(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, &Script::poll);
        m_timer.start(20);
        m_since.start();
    }
    // Also true after a step ran out of time, so a test must look at stuckAt as well before it
    // trusts what the steps noted.
    bool done() const { return m_at >= m_steps.size(); }
    // The name of the step that waited too long; empty when the script ran to its end.
    QString stuckAt;

private:
    // Runs as many steps as are ready in one tick. m_at moves on after act() is back, and the
    // restarted clock gives the next step a full kSiteWaitMs.
    void poll()
    {
        while (!done() && m_steps[m_at].ready()) {
            m_steps[m_at].act();
            ++m_at;
            m_since.restart();
        }
        if (!done() && m_since.elapsed() > kSiteWaitMs) {
            // The name is taken before m_at is moved to the end. Moving it makes done() true, and
            // closing the modal window lets the loop it holds return, so the test can go on and
            // report.
            stuckAt = m_steps[m_at].what;
            m_at = m_steps.size();
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
        if (done())
            m_timer.stop();
    }
    QList<Step> m_steps;
    int m_at = 0;
    QTimer m_timer;
    QElapsedTimer m_since;
};

// The number in the picker's bold row; empty when none is bold.
QString boldNumber(NumberPicker &picker)
{
    for (int row = 0; row < picker.rows()->rowCount(); ++row)
        if (cell(picker, row, 0, Qt::FontRole).value<QFont>().bold())
            return picker.numberAt(row);
    return {};
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Why the reader's status line is not read whole where it is laid out now,
// beside whichever buttons show; empty when it is.
QString statusCut(MessageReader *reader)
{
    const QLabel *line = reader->statusLine();
    // The text is laid out at the label's present width with height to spare. Wrapped text then
    // grows in height and unwrapped text in width, and either going past the room means it is cut.
    const QRect room = line->contentsRect();
    const QRect needed = line->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                          line->wordWrap() ? Qt::TextWordWrap : 0, line->text());
    // An empty or hidden line counts as not cut.
    if (line->text().isEmpty() || !line->isVisible()
        || (needed.width() <= room.width() && needed.height() <= room.height()))
        return {};
    return QStringLiteral("'%1' needs %2x%3, has %4x%5")
        .arg(line->text())
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height());
}

} // namespace

void PickWindowTest::useThisNumberWaitsForItsCode()
{
    WindowFixture w(site->config());
    // Short, so that the offer of another number comes after 1.5 seconds.
    w.core.take().setWaitMs(1500);
    NumberPicker *picker = openPicker(w);
    QVERIFY(picker);
    QVERIFY(!picker->useBestButton()->isEnabled()); // no service yet
    picker->wantedField()->setText(QStringLiteral("Telegram"));
    QTRY_VERIFY(picker->useBestButton()->isEnabled());

    // Emptied so that text left from an earlier test cannot pass for the copied number.
    QGuiApplication::clipboard()->clear();
    QString first, second, waiting, afterOthers, copiedLine, afterSecondCode;
    QStringList cut; // the status line as the user reads it at each step, beside the buttons shown then
    const QString notice = QStringLiteral("您的账户已于今日登录");
    // The message text in the first row. It uses the open reader without a check, so conditions
    // test readerOpen() first.
    const auto top
        = [] { return readerOpen()->table()->item(0, 1) ? readerOpen()->table()->item(0, 1)->text() : QString(); };
    Script script({
        {"the reader waits", [] { return readerOpen() != nullptr; },
         [&] {
             first = clipboardText();
             waiting = readerOpen()->statusLine()->text();
             cut << statusCut(readerOpen());
         }},
        // Nothing came within the wait: another is offered, and taken.
        {"another is offered", [] { return readerOpen() && readerOpen()->tryAnotherButton()->isVisible(); },
         [&] {
             cut << statusCut(readerOpen());
             readerOpen()->tryAnotherButton()->click();
         }},
        {"the next reader waits",
         [&] {
             // A changed clipboard means another number was copied, and the status text means its
             // wait has begun. Both are needed before the clipboard is read as the second number.
             return readerOpen() && clipboardText() != first
                 && readerOpen()->statusLine()->text().startsWith(QStringLiteral("等待"));
         },
         [&] {
             second = clipboardText();
             // Another service's code, and a notice naming none: shown, not copied.
             site->addMessage(second, QStringLiteral("【抖音】验证码 578585，用于登录"));
             site->addMessage(second, notice);
         }},
        {"the others shown", [&] { return readerOpen() && top() == notice; },
         [&] {
             afterOthers = clipboardText();
             site->addMessage(second, QStringLiteral("Telegram code 482913. Do not give this code to anyone."));
         }},
        {"the service's code copied", [] { return readerOpen() && clipboardText() == QStringLiteral("482913"); },
         [&] {
             copiedLine = readerOpen()->statusLine()->text();
             cut << statusCut(readerOpen());
             // Sent after the first code was copied: it must show in the table and leave the
             // clipboard alone.
             site->addMessage(second, QStringLiteral("Telegram code 999999"));
         }},
        {"a later code shown", [&] { return readerOpen() && top().contains(QStringLiteral("999999")); },
         [&] {
             afterSecondCode = clipboardText();
             readerOpen()->reject();
         }},
    });
    QTRY_VERIFY_WITH_TIMEOUT(picker->statusLine()->text().startsWith(QStringLiteral("已检查 8/8")), kSiteWaitMs);
    // Read before the click, to be compared with the number the click takes.
    const QString bold = boldNumber(*picker);
    picker->useBestButton()->click();
    // The script has 6 steps of at most kSiteWaitMs each, so it gives up before this wait does,
    // and stuckAt can name the step.
    QTRY_VERIFY_WITH_TIMEOUT(script.done(), 10 * kSiteWaitMs);
    QVERIFY2(script.stuckAt.isEmpty(), qPrintable(script.stuckAt));

    QVERIFY(std::any_of(m_page0.begin(), m_page0.end(), [&](const NumberEntry &e) { return e.手机号 == first; }));
    QCOMPARE(first, bold); // the bold row is the number taken
    // The time waited counts in the line: "已等待 0:01".
    QVERIFY2(QRegularExpression(QStringLiteral("^等待 Telegram 的验证码… 已等待 \\d+:\\d\\d · 号码已复制$"))
                 .match(waiting)
                 .hasMatch(),
             qPrintable(waiting));
    // One entry for each of the three moments looked at: waiting, another offered, code copied.
    QCOMPARE(cut, (QStringList{QString(), QString(), QString()}));
    QVERIFY(second != first);
    // Neither the other service's code nor the notice replaced the number on the clipboard.
    QCOMPARE(afterOthers, second);
    QCOMPARE(copiedLine, QStringLiteral("Telegram 验证码 482913 已复制"));
    // Once per wait.
    QCOMPARE(afterSecondCode, QStringLiteral("482913"));
    // Kept, with the service as its note; the first never got its code.
    QTRY_VERIFY(w.saved.find(second) && w.saved.find(second)->note == QStringLiteral("Telegram"));
    QVERIFY(!w.saved.find(first));
    // The first number brought no code, so the button must no longer propose it.
    QVERIFY(!picker->useBestButton()->toolTip().contains(first));
}

void PickWindowTest::takeWithoutThePickerWindow()
{
    WindowFixture w(site->config());
    PageClient client(site->config());
    const QList<NumberEntry> page = get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries;
    QCOMPARE(page.size(), 8);
    // Not shown: the window would make the picker's window ahead, when idle.
    for (const NumberEntry &e : page)
        w->addItem(e);
    // Starts the check on the core itself, as no picker window is there to do it.
    w.core.picker().start();
    QTRY_VERIFY_WITH_TIMEOUT(!w.core.picker().isRunning(), kSiteWaitMs);
    // Asked beforehand, so the test knows which number must be taken and where to send the code.
    const std::optional<NumberEntry> best = w.core.picker().best(QStringLiteral("Telegram"), {});
    QVERIFY(best);

    QGuiApplication::clipboard()->clear();
    QString waiting, copiedLine;
    Script script({
        {"the reader waits", [] { return readerOpen() != nullptr; },
         [&] {
             waiting = readerOpen()->statusLine()->text();
             site->addMessage(best->手机号, QStringLiteral("Telegram code 482913. Do not give this code to anyone."));
         }},
        {"the code copied", [] { return readerOpen() && clipboardText() == QStringLiteral("482913"); },
         [&] {
             copiedLine = readerOpen()->statusLine()->text();
             readerOpen()->reject();
         }},
    });
    QVERIFY(w.core.take().takeBest(QStringLiteral("telegram")));
    // The number is on the clipboard as soon as takeBest() is back; the code comes later, when the
    // script has sent the message.
    QCOMPARE(clipboardText(), best->手机号);
    QTRY_VERIFY_WITH_TIMEOUT(script.done(), 10 * kSiteWaitMs);
    QVERIFY2(script.stuckAt.isEmpty(), qPrintable(script.stuckAt));
    QVERIFY2(waiting.startsWith(QStringLiteral("等待 Telegram 的验证码…")), qPrintable(waiting));
    QCOMPARE(copiedLine, QStringLiteral("Telegram 验证码 482913 已复制"));
    // The note has the service's usual spelling though "telegram" was asked for.
    QTRY_VERIFY(w.saved.find(best->手机号) && w.saved.find(best->手机号)->note == QStringLiteral("Telegram"));
    // The whole take must not have made a picker window.
    QVERIFY(!w.app.picker());
}

void PickWindowTest::refusalCountsWhenTheRecordCannotBeWritten()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("saved-numbers.json"));
    // A later version's record: read, never written.
    sqlite3 *db = nullptr;
    // Must be done before the window is built on this file, so that the program finds the record
    // already there.
    QCOMPARE(sqlite3_open(MessageRecord::pathBeside(file).toUtf8().constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "CREATE TABLE future(x); PRAGMA user_version=9;", nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed so that the test holds no handle on the file while the program uses it.
    sqlite3_close(db);
    // Declared before the window that uses it, and so destroyed after it.
    SavedNumbers saved(file);
    WindowFixture w(site->config(), &saved);
    PageClient client(site->config());
    for (const NumberEntry &e : get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries)
        w->addItem(e);
    w.core.picker().start();
    QTRY_VERIFY_WITH_TIMEOUT(!w.core.picker().isRunning(), kSiteWaitMs);
    const std::optional<NumberEntry> best = w.core.picker().best(QStringLiteral("Telegram"), {});
    QVERIFY(best);
    Script script({
        {"the reader waits", [] { return readerOpen() && readerOpen()->refusedButton()->isVisible(); },
         [] { readerOpen()->refusedButton()->click(); }},
        {"the next reader waits", [&] { return readerOpen() && readerOpen()->number() != best->手机号; },
         [] { readerOpen()->reject(); }},
    });
    QVERIFY(w.core.take().takeBest(QStringLiteral("Telegram")));
    QTRY_VERIFY_WITH_TIMEOUT(script.done(), 10 * kSiteWaitMs);
    QVERIFY2(script.stuckAt.isEmpty(), qPrintable(script.stuckAt));
    // Waits until the failed write is reported; before that, the checks below would not show that
    // the refusal outlives it.
    QTRY_VERIFY_WITH_TIMEOUT(!w.core.record().state().writeFailure.isEmpty(), kStoreWaitMs);
    // The refused number and the next one, given up by closing its reader: both are counted though
    // neither could be written.
    QCOMPARE(w.core.takes().size(), 2);
    QVERIFY(w.core.picker().best(QStringLiteral("Telegram"), {})->手机号 != best->手机号);
}

void PickWindowTest::refusedNumberIsNotTakenAgain()
{
    // Outlives both runs below, which must work on the same files.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("saved-numbers.json"));
    PageClient client(site->config());
    const QList<NumberEntry> page = get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries;
    QCOMPARE(page.size(), 8);
    // Fills the table and runs the whole check; each of the two runs needs it, as what was read
    // from the pages is asked for anew.
    const auto checked = [&](WindowFixture &w) {
        for (const NumberEntry &e : page)
            w->addItem(e);
        w.core.picker().start();
        return QTest::qWaitFor([&] { return !w.core.picker().isRunning(); }, kSiteWaitMs);
    };
    QString refused, next, bestForWhatsApp;
    {
        // The inner block is the first run. At its end the window goes first and then the saved
        // numbers, before the second run opens the same file.
        SavedNumbers saved(file);
        WindowFixture w(site->config(), &saved);
        QVERIFY(checked(w));
        const std::optional<NumberEntry> best = w.core.picker().best(QStringLiteral("Telegram"), {});
        QVERIFY(best);
        refused = best->手机号;
        const std::optional<NumberEntry> forWhatsApp = w.core.picker().best(QStringLiteral("WhatsApp"), {});
        QVERIFY(forWhatsApp);
        // Kept to show after the restart that a refusal by Telegram changes nothing for WhatsApp.
        bestForWhatsApp = forWhatsApp->手机号;
        Script script({
            {"the first reader waits", [&] { return readerOpen() && readerOpen()->refusedButton()->isVisible(); },
             [&] {
                 // A shortcut needs its window active, as when the user types.
                 QApplication::setActiveWindow(readerOpen());
                 QTest::keyClick(readerOpen(), Qt::Key_R, Qt::AltModifier);
             }},
            {"the next reader waits",
             [&] {
                 return readerOpen() && readerOpen()->number() != refused && readerOpen()->refusedButton()->isVisible();
             },
             [&] {
                 next = readerOpen()->number();
                 readerOpen()->reject();
             }},
        });
        QVERIFY(w.core.take().takeBest(QStringLiteral("Telegram")));
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 10 * kSiteWaitMs);
        QVERIFY2(script.stuckAt.isEmpty(), qPrintable(script.stuckAt));
        // The second reader was closed without a code, so its number is still on the clipboard.
        QCOMPARE(clipboardText(), next);
        // A number that was given up counts as tried for the rest of this run.
        QVERIFY(w.core.take().tried(QStringLiteral("Telegram")).contains(next));
    }
    // Another run, on the same files.
    SavedNumbers saved(file);
    WindowFixture w(site->config(), &saved);
    // The takes may come in after the window is built, so their number is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(w.core.takes().size(), 2, kSiteWaitMs);
    // Found by the name in lower case, oldest first: the refusal and then the take that was given
    // up.
    const QVector<KeptTake> takes = w.core.takes().ofService(QStringLiteral("telegram"));
    QCOMPARE(outcomeWord(takes[0].outcome), QStringLiteral("refused"));
    QCOMPARE(takes[0].number, refused);
    QCOMPARE(outcomeWord(takes[1].outcome), QStringLiteral("gave-up"));
    QVERIFY(checked(w));
    // A third spelling of the service, which must still meet the refusal recorded for "Telegram".
    const std::optional<NumberEntry> forTelegram = w.core.picker().best(QStringLiteral("TELEGRAM"), {});
    QVERIFY(forTelegram);
    QVERIFY(forTelegram->手机号 != refused);
    QCOMPARE(w.core.picker().best(QStringLiteral("WhatsApp"), {})->手机号, bestForWhatsApp);
    // Its row greyed with the reason, for that service only.
    MenuDriver menu(QStringLiteral("挑选号码…"));
    w->show();
    w->generateMenu(QPoint(40, 40));
    QVERIFY(!menu.missing);
    NumberPicker *picker = w.app.picker();
    QVERIFY(picker);
    QTRY_VERIFY_WITH_TIMEOUT(picker->statusLine()->text().startsWith(QStringLiteral("已检查 8/8")), kSiteWaitMs);
    picker->findChild<QLineEdit *>(QStringLiteral("pickerWanted"))->setText(QStringLiteral("telegram"));
    // Found by number, as the refused row's place depends on the sorting; -1 would mean it is not
    // shown at all.
    int row = -1;
    for (int r = 0; r < picker->rows()->rowCount(); ++r)
        if (cell(*picker, r, PickerModel::NumberColumn).toString() == refused)
            row = r;
    QVERIFY(row >= 0);
    QVERIFY2(cell(*picker, row, 0, Qt::ToolTipRole).toString().startsWith(QStringLiteral("Telegram 拒绝过")),
             qPrintable(cell(*picker, row, 0, Qt::ToolTipRole).toString()));
    QVERIFY(cell(*picker, row, 0, Qt::ForegroundRole).isValid());
    // The bold row is the number the take flow would take: here not the refused one.
    QTRY_COMPARE(boldNumber(*picker), forTelegram->手机号);
    picker->findChild<QLineEdit *>(QStringLiteral("pickerWanted"))->setText(QStringLiteral("WhatsApp"));
    QVERIFY(!cell(*picker, row, 0, Qt::ToolTipRole).toString().contains(QStringLiteral("拒绝过")));
    QTRY_COMPARE(boldNumber(*picker), bestForWhatsApp);

    // Three numbers of the chosen one's country refused: another country
    // comes first, and the status line says why.
    picker->findChild<QLineEdit *>(QStringLiteral("pickerWanted"))->setText(QStringLiteral("telegram"));
    const QString country = forTelegram->国家;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // None of these numbers is in the table, so what changes is the standing of their country and
    // not of any row by itself.
    for (const char *number : {"+10000000001", "+10000000002", "+10000000003"})
        w.core.takes().add(
            {QString::fromLatin1(number), QStringLiteral("Telegram"), country, now, now, TakeOutcome::Refused, 30});
    const QString why = QStringLiteral("Telegram 拒绝过 3 个%1号码，优先其他国家").arg(country);
    QTRY_VERIFY2(picker->statusLine()->text().contains(why), qPrintable(picker->statusLine()->text()));
    const std::optional<NumberEntry> elsewhere = w.core.picker().best(QStringLiteral("Telegram"), {});
    QVERIFY(elsewhere);
    // The country's own numbers were not refused, apart from what the first run did, yet one from
    // elsewhere must now come first.
    QVERIFY2(elsewhere->国家 != country, qPrintable(elsewhere->国家));
    QTRY_COMPARE(boldNumber(*picker), elsewhere->手机号);

    // The avoided country chosen in the box: its numbers only, the bold one
    // still the one taken.
    auto *countries = picker->findChild<QComboBox *>(QStringLiteral("pickerCountry"));
    QVERIFY(countries);
    const int at = countries->findText(country);
    // 0 is the entry for all countries. As in countryBoxHidesTheOthers(), activated() has to be
    // sent by hand.
    QVERIFY(at > 0);
    countries->setCurrentIndex(at);
    emit countries->activated(at);
    // The same question as for elsewhere, now with the country chosen: the user's choice outweighs
    // the avoidance.
    const std::optional<NumberEntry> inCountry = w.core.picker().best(QStringLiteral("Telegram"), {});
    QVERIFY(inCountry);
    QCOMPARE(inCountry->国家, country);
    QTRY_COMPARE(boldNumber(*picker), inCountry->手机号);
}

void PickWindowTest::savedNumberWaitsAgain()
{
    WindowFixture w(site->config());
    PageClient client(site->config());
    const QList<NumberEntry> listed = get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries;
    QVERIFY(listed.size() > 2);
    // The listing is read first, as the test needs one of its entries to save.
    site->clear();
    const NumberEntry entry = listed[2];
    const QString number = entry.手机号;
    QVERIFY(saveNow(w.saved, number, entry.状态, entry.国家).ok());
    // Saved first and then noted, because the note belongs to a saved number. The service stands
    // among other words, so it has to be picked out.
    QVERIFY(noteNow(w.saved, number, QStringLiteral("登录 Telegram 用")).ok());
    w.app.showSaved();
    SavedNumbersDialog *list = w.app.savedDialog();
    QTRY_COMPARE(rowCount(list->table()), 1);
    list->table()->selectRow(0);
    QVERIFY(list->waitAction()->isEnabled());

    // A known text, to show that neither the start of the wait nor the other service's code
    // touches the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QString offered, waiting, afterOther, copiedLine;
    // Starts as true so that the check at the end passes only if the last step ran and found the
    // button hidden.
    bool anotherOffered = true;
    const auto top
        = [] { return readerOpen()->table()->item(0, 1) ? readerOpen()->table()->item(0, 1)->text() : QString(); };
    Script script({
        {"the service asked", [] { return qobject_cast<QInputDialog *>(QApplication::activeModalWidget()); },
         [&] {
             auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
             // The proposed service is read before it is overwritten.
             offered = ask->textValue();
             ask->setTextValue(QStringLiteral("telegram")); // typed in lower case
             ask->accept();
         }},
        {"the reader waits",
         [] { return readerOpen() && readerOpen()->statusLine()->text().startsWith(QStringLiteral("等待")); },
         [&] {
             waiting = readerOpen()->statusLine()->text();
             site->addMessage(number, QStringLiteral("【抖音】验证码 578585，用于登录"));
         }},
        {"another service's code shown", [&] { return readerOpen() && top().contains(QStringLiteral("578585")); },
         [&] {
             afterOther = clipboardText();
             site->addMessage(number, QStringLiteral("Telegram code 482913. Do not give this code to anyone."));
         }},
        {"the awaited code copied", [] { return readerOpen() && clipboardText() == QStringLiteral("482913"); },
         [&] {
             copiedLine = readerOpen()->statusLine()->text();
             // Read before the reader is closed, while the button's state still means something.
             anotherOffered = readerOpen()->tryAnotherButton()->isVisible();
             readerOpen()->reject();
         }},
    });
    // The question and the reader are both modal; the script answers them from its timer.
    list->waitAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(script.done(), 10 * kSiteWaitMs);
    QVERIFY2(script.stuckAt.isEmpty(), qPrintable(script.stuckAt));

    QCOMPARE(offered, QStringLiteral("Telegram")); // the service its note names
    // The user's own number: nothing was copied for it, no other is offered.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^等待 Telegram 的验证码… 已等待 \\d+:\\d\\d$")).match(waiting).hasMatch(),
        qPrintable(waiting));
    QCOMPARE(afterOther, QStringLiteral("before"));
    QCOMPARE(copiedLine, QStringLiteral("Telegram 验证码 482913 已复制"));
    QVERIFY(!anotherOffered);
    // The code's arrival must not replace the user's own note by the bare service name.
    QTRY_COMPARE(w.saved.find(number)->note, QStringLiteral("登录 Telegram 用"));
}

SITE_TEST_MAIN(PickWindowTest)
#include "tst_pickwindow.moc"
