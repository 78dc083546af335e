#include "cells.h"
#include "menudriver.h"
#include "messagereader.h"
#include "modalcatcher.h"
#include "numberwindow.h"
#include "pageclient.h"
#include "programcore.h"
#include "recordmodel.h"
#include "recordwait.h"
#include "recordwindow.h"
#include "savedmodel.h"
#include "savednumbers.h"
#include "savednumbersdialog.h"
#include "siterequests.h"
#include "sitetest.h"
#include "storewait.h"
#include "urlqueue.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>

// The context menu's entries by place: the five commands, a separator, then these.
// The main menu's entries for the saved numbers.
const QString kSaveNumber = QStringLiteral("收藏号码");
const QString kMySavedNumbers = QStringLiteral("我的号码…");

namespace {

// An unopenable file gives a marker instead of empty bytes. Otherwise a missing file would pass
// for an empty one where a test expects empty content, as the "empty" row of damagedFileIsSetAside
// does.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces whatever the file held; the folder must already exist. A failure ends the whole run
// through qFatal, because a QVERIFY in a helper would only return from the helper and let the test
// go on without its file. The bytes are on disk when the function returns, as the QFile closes
// with its scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The files beside path, but for path itself.
// The files beside the saved numbers' file, the message record's aside.
QStringList othersBeside(const QString &path)
{
    QStringList names = QFileInfo(path).dir().entryList(QDir::Files);
    names.removeAll(QFileInfo(path).fileName());
    // The prefix also covers the files SQLite puts beside its database, such as
    // messages.sqlite-journal. A lock file named after the saved numbers' file is not filtered
    // out, so a test that expects one other file also expects the lock to be gone.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &n) { return n.startsWith(QLatin1String("messages.sqlite")); }),
                names.end());
    return names;
}

// The second process, built beside the test.
QString driverPath()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/saved_driver.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/saved_driver");
#endif
}

// The saved numbers as another process finds them: number, country, note.
QStringList listedByAnotherProcess(const QString &path)
{
    // Reads through the file alone, so nothing held in this process's memory can make a check
    // pass. On a timeout or a failing exit code the result is one line with the driver's error
    // output; the caller's QCOMPARE then fails and prints it.
    QProcess driver;
    driver.start(driverPath(), {path, QStringLiteral("list")});
    if (!driver.waitForFinished(kSiteWaitMs) || driver.exitCode() != 0)
        return {QStringLiteral("saved_driver failed: ") + QString::fromUtf8(driver.readAllStandardError())};
    // Windows' standard output ends its lines with \r\n.
    return QString::fromUtf8(driver.readAllStandardOutput())
        .remove(QLatin1Char('\r'))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One text per row from the top down, so comparing the result checks the order and the number of
// rows as well as the texts.
QStringList column(QTableView *table, int c)
{
    QStringList out;
    for (int row = 0; row < rowCount(table); ++row)
        out << Cell(table, row, c).text();
    return out;
}

} // namespace

class SavedTest : public SiteTest
{
    Q_OBJECT
public:
    // The tests take entries up to index 3 from the first listing page, so the page has to carry
    // at least four.
    SavedTest()
        : SiteTest(QStringList{"--pages", "3", "--cards", "4"})
    {
    }

private slots:
    void saveFromMenu_data();
    void saveFromMenu();
    void listNewestFirstWithNotesCopyAndRemove_data();
    void listNewestFirstWithNotesCopyAndRemove();
    void savedNoteFoundAfterRestart();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void damagedTwiceKeepsBothCopies();
    void lockedFileHoldsNothingUp();
    void twoProcessesSavingAtOnceKeepBoth();
    void readFromSavedListOpensTheReader();
    void fieldsOfALaterVersionAreKept();
    void closingRightAfterAChangeKeepsIt_data();
    void closingRightAfterAChangeKeepsIt();
    void recordOfTheSavedNumbers();
    void damagedRecordIsSetAsideWithABox();
    void recordWriteFailureShowsInTheList();
    void recordViewFollowsWrites_data();
    void recordViewFollowsWrites();
    // The list's model changes a row at a time; the selection stays on its number.
    void listModelChangesRowByRow();

private:
    QList<NumberEntry> page0();
};

// Fetches the first listing page with a client of its own, for real numbers to work with. Clearing
// the site's log wipes everything requested so far, so call this before the steps whose requests a
// test goes on to check.
QList<NumberEntry> SavedTest::page0()
{
    PageClient client(site->config());
    const QList<NumberEntry> entries = get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries;
    site->clear(); // the test's own request
    return entries;
}

void SavedTest::saveFromMenu_data()
{
    // Row of the table to select, which is also the index into the fetched entries; -1 leaves
    // nothing selected.
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("savedBefore");   // the row's number, with another status, country and a note
    QTest::addColumn<bool>("folderBlocked"); // a file where the folder should be
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("savedAfter");

    QTest::newRow("selected row") << 1 << false << false << QStringList{"收藏号码成功!"} << 1;
    QTest::newRow("no selection") << -1 << false << false << QStringList{} << 0;
    QTest::newRow("saved before: status and country updated")
        << 1 << true << false << QStringList{"收藏号码成功!"} << 1;
    QTest::newRow("folder cannot be made") << 1 << false << true << QStringList{"收藏号码失败!"} << 0;
}

void SavedTest::saveFromMenu()
{
    QFETCH(int, selected);
    QFETCH(bool, savedBefore);
    QFETCH(bool, folderBlocked);
    QFETCH(QStringList, boxes);
    QFETCH(int, savedAfter);

    const QList<NumberEntry> entries = page0();
    QVERIFY(entries.size() >= 2);
    WindowFixture w(site->config());
    QString path = w.saved.path();
    if (folderBlocked) {
        writeFile(w.folder.filePath(QStringLiteral("blocked")), "a file");
        path = w.folder.filePath(QStringLiteral("blocked/saved-numbers.json"));
    }
    SavedNumbers store(path);
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addDays(-30);
    if (savedBefore) {
        QVERIFY(saveNow(store, entries[1].手机号, QStringLiteral("old status"), QStringLiteral("old country"), earlier)
                    .ok());
        QVERIFY(noteNow(store, entries[1].手机号, QStringLiteral("bank login")).ok());
    }
    WindowFixture on(site->config(), &store);
    NumberWindow &window = on.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const NumberEntry &e : entries)
        window.addItem(e);
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    if (selected >= 0)
        table->selectRow(selected);

    ModalCatcher catcher;
    MenuDriver menu(kSaveNumber);
    window.generateMenu(QPoint(40, 40));
    QVERIFY(!menu.missing);
    QTRY_COMPARE(catcher.texts(), boxes);
    if (folderBlocked)
        QVERIFY(catcher.seen[0].details.contains(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));

    SavedNumbers reread(path);
    QVERIFY(loadNow(reread).ok());
    QCOMPARE(reread.numbers().size(), savedAfter);
    if (savedAfter) {
        const SavedNumber &n = reread.numbers()[0];
        QCOMPARE(n.number, entries[selected].手机号);
        QCOMPARE(n.status, entries[selected].状态);
        QCOMPARE(n.country, entries[selected].国家);
        QCOMPARE(n.link, entries[selected].链接);
        if (savedBefore) {
            QCOMPARE(n.savedAt, earlier);
            QCOMPARE(n.note, QStringLiteral("bank login"));
        } else {
            QVERIFY(qAbs(n.savedAt.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        }
    }
    QVERIFY(site->requestedPaths().isEmpty());
}

void SavedTest::listNewestFirstWithNotesCopyAndRemove_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("removal confirmed") << true;
    QTest::newRow("removal declined") << false;
}

// Takes the list through its whole use: opening from the menu, order, typing a note, copying,
// removing with either answer, and closing along with the main window. After the note and after
// the removal the file is read afresh as well.
void SavedTest::listNewestFirstWithNotesCopyAndRemove()
{
    QFETCH(bool, confirm);
    WindowFixture w(site->config());
    const QDateTime t0 = QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00Z"), Qt::ISODate);
    // Saved out of order on purpose: 1 March, 3 March, then 2 March. The list must come out as 3,
    // 2, 1 March, which neither the order of saving nor its reverse would give.
    QVERIFY(saveNow(w.saved, QStringLiteral("+8613800000001"), "在线", "中国", t0).ok());
    QVERIFY(saveNow(w.saved, QStringLiteral("+447700900002"), "在线", "英国", t0.addDays(2)).ok());
    QVERIFY(saveNow(w.saved, QStringLiteral("+15550000003"), "在线", "美国", t0.addDays(1)).ok());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));

    MenuDriver menu(kMySavedNumbers);
    w->generateMenu(QPoint(40, 40));
    QVERIFY(!menu.missing);
    QTRY_VERIFY(w.app.savedDialog() && w.app.savedDialog()->isVisible());
    SavedNumbersDialog *dialog = w.app.savedDialog();
    // The list is a window of its own: without a parent and not modal, it leaves the main window
    // usable while it is open.
    QVERIFY(!dialog->parentWidget());
    QVERIFY(!dialog->isModal());
    QTableView *table = dialog->table();
    QCOMPARE(column(table, SavedNumbersDialog::NumberColumn),
             (QStringList{"+447700900002", "+15550000003", "+8613800000001"}));
    QCOMPARE(column(table, SavedNumbersDialog::CountryColumn), (QStringList{"英国", "美国", "中国"}));
    // Row 2 is the oldest, saved at t0. The time is given in UTC but shown in local time, so the
    // expected text is converted too and the check holds in any time zone.
    QCOMPARE(Cell(table, 2, SavedNumbersDialog::SavedColumn).text(),
             t0.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));

    // The note is typed in place and written at once.
    table->selectRow(1);
    table->edit(Cell(table, 1, SavedNumbersDialog::NoteColumn).index());
    // The open editor is a child of the table, which is how the test gets hold of it. Keys go to
    // the editor itself, and Return commits the text.
    auto *editor = table->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("shop sign-up"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(w.saved.numbers().value(1).note, QStringLiteral("shop sign-up"));
    QCOMPARE(listedByAnotherProcess(w.saved.path()),
             (QStringList{"+447700900002\t英国\t", "+15550000003\t美国\tshop sign-up", "+8613800000001\t中国\t"}));

    // Emptied first, so that the number found afterwards can only have come from the button.
    QGuiApplication::clipboard()->clear();
    table->selectRow(1);
    dialog->findChild<QPushButton *>(QStringLiteral("savedCopy"))->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("+15550000003"));

    // Answers the question while the click below is still running. The plain QCOMPARE after the
    // click does not wait, so the box has to have come and gone by the time click() returns.
    ModalCatcher catcher([confirm](QWidget *m) {
        if (auto *box = qobject_cast<QMessageBox *>(m))
            box->button(confirm ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    dialog->findChild<QPushButton *>(QStringLiteral("savedRemove"))->click();
    QCOMPARE(catcher.texts(), QStringList{"确定从收藏中删除号码 +15550000003 吗？"});
    QStringList captions = catcher.seen.value(0).buttons;
    // The order of a message box's buttons depends on the platform, so the captions are sorted
    // before they are compared.
    captions.sort();
    QCOMPARE(captions, (QStringList{"否(&N)", "是(&Y)"}));
    const QStringList left = confirm ? QStringList{"+447700900002", "+8613800000001"}
                                     : QStringList{"+447700900002", "+15550000003", "+8613800000001"};
    // With the removal declined this holds at once. With it confirmed the row may leave a little
    // later, and the file is read only after that.
    QTRY_COMPARE(column(table, SavedNumbersDialog::NumberColumn), left);
    SavedNumbers reread(w.saved.path());
    QVERIFY(loadNow(reread).ok());
    QCOMPARE(reread.numbers().size(), left.size());
    QVERIFY(site->requestedPaths().isEmpty());

    // Closing the window closes the list, which would keep the program going.
    w->close();
    QTRY_VERIFY(!w.app.savedDialog());
}

void SavedTest::savedNoteFoundAfterRestart()
{
    const QList<NumberEntry> entries = page0();
    QTemporaryDir folder;
    // The "data" folder does not exist yet, so the first save has to create it.
    const QString path = folder.filePath(QStringLiteral("data/saved-numbers.json"));
    {
        // Declared before the fixture, which is given its address: locals are destroyed in reverse
        // order, so the window goes first and never outlives its store. The scope ends both before
        // the file is read again.
        SavedNumbers store(path);
        WindowFixture on(site->config(), &store);
        NumberWindow &window = on.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.addItem(entries[2]);
        window.findChild<QTableWidget *>(QStringLiteral("tableWidget"))->selectRow(0);
        ModalCatcher catcher;
        window.saveSelected();
        QTRY_COMPARE(catcher.texts(), QStringList{"收藏号码成功!"});
        on.app.showSaved();
        QTableView *table = on.app.savedDialog()->table();
        // Sets the note through the table's cell without an editor; typing is covered by the test
        // of the list.
        Cell(table, 0, SavedNumbersDialog::NoteColumn).setText(QStringLiteral("微信注册"));
        QTRY_COMPARE(store.numbers().value(0).note, QStringLiteral("微信注册"));
    }
    // Another process, as when the program starts again, and back.
    QCOMPARE(listedByAnotherProcess(path), QStringList{entries[2].手机号 + "\t" + entries[2].国家 + "\t微信注册"});
    SavedNumbers again(path);
    WindowFixture on(site->config(), &again);
    NumberWindow &window = on.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    on.app.showSaved();
    QTableView *table = on.app.savedDialog()->table();
    // The new store has to read the file first, so the row may arrive after the list is already
    // open.
    QTRY_COMPARE(rowCount(table), 1);
    QCOMPARE(Cell(table, 0, SavedNumbersDialog::NumberColumn).text(), entries[2].手机号);
    QCOMPARE(Cell(table, 0, SavedNumbersDialog::NoteColumn).text(), QStringLiteral("微信注册"));
}

void SavedTest::damagedFileIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("because");

    // A valid file with one entry. The rows built from it spoil one thing each, so the reason
    // given in the box can be tied to that one change.
    const QByteArray good = R"({"format": 1, "numbers": [{"number": "+8613800000001", "status": "在线",)"
                            R"( "country": "中国", "saved": "2026-03-01T08:00:00.000Z", "note": "bank"}]})";
    QTest::newRow("empty") << QByteArray() << "empty";
    QTest::newRow("truncated") << good.left(good.size() / 2) << "not valid JSON";
    QTest::newRow("not the format: a web page") << QByteArray("<html><body>login</body></html>") << "not valid JSON";
    // Valid JSON, but "numbers" is a text instead of a list and there is no "format".
    QTest::newRow("not the format: other JSON")
        << QByteArray(R"({"numbers": "+8613800000001"})") << "not a saved-numbers file";
    QTest::newRow("newer format version")
        << QByteArray(good).replace("\"format\": 1", "\"format\": 2") << "format 2 is newer";
    // The pattern includes both quotes, so it hits the entry's "number" but leaves "numbers"
    // alone. The reason counts entries from 1.
    QTest::newRow("entry without a number")
        << QByteArray(good).replace("\"number\"", "\"numero\"") << "entry 1 has no number";
}

// A file that cannot be read is moved aside whole, never overwritten, and the user is told once,
// with the reason and the new name. The list then works on as if there had been no file.
void SavedTest::damagedFileIsSetAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, because);

    WindowFixture w(site->config());
    writeFile(w.saved.path(), content);
    ModalCatcher catcher;
    w->show();
    QTRY_COMPARE(catcher.seen.size(), 1);
    // Refers into the catcher's own list, so it is read only before the save below, while nothing
    // can be added to that list.
    const ModalCatcher::Seen &box = catcher.seen[0];
    QCOMPARE(box.title, QStringLiteral("提示"));
    QVERIFY2(box.details.contains(because), qPrintable(box.details));

    // Moved aside whole, under a name the box gives, and the list is empty.
    QVERIFY(!QFile::exists(w.saved.path()));
    // Exactly one other file: the damaged one under its new name, and no lock file left over.
    const QStringList aside = othersBeside(w.saved.path());
    QCOMPARE(aside.size(), 1);
    const QString asidePath = QFileInfo(w.saved.path()).dir().filePath(aside[0]);
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(asidePath)), qPrintable(box.text));
    QCOMPARE(contentOf(asidePath), content);
    QVERIFY(w.saved.numbers().isEmpty());

    // Saving starts a new file and leaves the old one alone.
    QVERIFY(saveNow(w.saved, QStringLiteral("+15550000003"), "在线", "美国").ok());
    QCOMPARE(listedByAnotherProcess(w.saved.path()), QStringList{"+15550000003\t美国\t"});
    QCOMPARE(contentOf(asidePath), content);
    // Still one box: the save met no damaged file any more and had nothing to report.
    QCOMPARE(catcher.seen.size(), 1);
}

// The first damage is met by a load, the second by a save, so both ways into the file are covered.
// The outcome names where the damaged file went, and the second copy must not replace the first.
void SavedTest::damagedTwiceKeepsBothCopies()
{
    QTemporaryDir folder;
    SavedNumbers store(folder.filePath(QStringLiteral("saved-numbers.json")));
    // Within the same second the set-aside names would be the same.
    writeFile(store.path(), "first damage");
    const StoreOutcome first = loadNow(store);
    writeFile(store.path(), "second damage");
    // The save sets the damaged file aside and still goes through, leaving a new file with just
    // this number.
    const StoreOutcome second = saveNow(store, QStringLiteral("+15550000003"), "在线", "美国");
    QVERIFY(first.ok() && second.ok());
    QVERIFY(!first.setAside.isEmpty() && !second.setAside.isEmpty());
    QVERIFY(first.setAside != second.setAside);
    QCOMPARE(contentOf(first.setAside), QByteArray("first damage"));
    QCOMPARE(contentOf(second.setAside), QByteArray("second damage"));
    QCOMPARE(store.numbers().size(), 1);
}

void SavedTest::lockedFileHoldsNothingUp()
{
    WindowFixture w(site->config());
    writeFile(w.saved.path(), "damaged");
    // Another copy is changing the file.
    QLockFile other(w.saved.path() + QStringLiteral(".lock"));
    QVERIFY(other.tryLock(0));
    ModalCatcher catcher;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // The window and the list work meanwhile, and nothing is said of the
    // file while the other copy may be replacing it.
    w.butup->click();
    w.app.showSaved();
    QVERIFY(w.app.savedDialog()->isVisible());
    QCOMPARE(catcher.seen.size(), 1);
    QCOMPARE(catcher.seen[0].title, QStringLiteral("关于软件"));
    // Nobody touches the file while the lock is held by someone else, damaged or not.
    QCOMPARE(contentOf(w.saved.path()), QByteArray("damaged"));

    // Once it is done, the damaged file is set aside and told about, once:
    // the window and the list both wait for it, and the second finds no file.
    other.unlock();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.seen.size(), 2, kSiteWaitMs);
    QVERIFY(!QFile::exists(w.saved.path()));
    QCOMPARE(othersBeside(w.saved.path()).size(), 1);
    QVERIFY(catcher.texts()[1].startsWith(QStringLiteral("收藏的号码文件无法读取")));
    QTest::qWait(500); // the next try of the other one finds nothing to tell
    QCOMPARE(catcher.seen.size(), 2);
}

// If a process wrote back the list it had read before the other's save, some of the other's
// numbers would be lost. The 50 numbers all being there shows that reading, changing and writing
// happen as one step under the lock.
void SavedTest::twoProcessesSavingAtOnceKeepBoth()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved-numbers.json"));
    QStringList a{path, QStringLiteral("save")}, b{path, QStringLiteral("save")};
    for (int i = 0; i < 25; ++i) {
        // The counter is padded to four digits, giving +15551000000 to +15551000024 here and
        // +44770090000 to +44770090024 below, so no number is in both lists.
        a << QStringLiteral("+1555100%1").arg(i, 4, 10, QLatin1Char('0'));
        b << QStringLiteral("+4477009%1").arg(i, 4, 10, QLatin1Char('0'));
    }
    QProcess first, second;
    const QString driver = driverPath();
    // Both are started before either is waited for, so that their saves can overlap.
    first.start(driver, a);
    second.start(driver, b);
    QVERIFY(first.waitForFinished(kSiteWaitMs) && second.waitForFinished(kSiteWaitMs));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);

    SavedNumbers store(path);
    QVERIFY(loadNow(store).ok());
    // Compared as sets, since the order in the file depends on how the two processes took turns.
    QSet<QString> found;
    for (const SavedNumber &n : store.numbers())
        found << n.number;
    QSet<QString> expected;
    // The first two arguments are the path and the command; the numbers start after them.
    for (const QString &number : a.mid(2) + b.mid(2))
        expected << number;
    QCOMPARE(found, expected);
}

void SavedTest::readFromSavedListOpensTheReader()
{
    const QList<NumberEntry> entries = page0();
    WindowFixture w(site->config());
    QVERIFY(saveNow(w.saved, entries[0].手机号, entries[0].状态, entries[0].国家).ok());
    QVERIFY(saveNow(w.saved, entries[3].手机号, entries[3].状态, entries[3].国家).ok());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.app.showSaved();
    SavedNumbersDialog *dialog = w.app.savedDialog();
    QVERIFY(dialog);
    dialog->table()->selectRow(1);
    const QString number = dialog->selectedNumber();
    QCOMPARE(number, entries[0].手机号); // the older one

    QString readerNumber;
    bool watching = false;
    bool recordShown = false;
    QString recordText;
    bool recordOpened = false;
    ModalCatcher catcher([&](QWidget *m) {
        if (auto *reader = qobject_cast<MessageReader *>(m)) {
            readerNumber = reader->table()->item(0, 0) ? reader->table()->item(0, 0)->text() : QStringLiteral("?");
            watching = reader->session()->nextRefreshMs() >= 0;
            recordShown = reader->recordButton()->isVisibleTo(reader);
            recordText = reader->recordButton()->text();
            reader->recordButton()->click();
            recordOpened = reader->findChild<RecordWindow *>() != nullptr;
        }
    });
    dialog->findChild<QPushButton *>(QStringLiteral("savedRead"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(readerNumber, number, kSiteWaitMs);
    QVERIFY(watching);
    QVERIFY(recordShown);                              // a saved number's reader offers its record
    QCOMPARE(recordText, QStringLiteral("短信记录…")); // the program's action's
    QVERIFY(recordOpened);
    QCOMPARE(site->requestedPaths().value(0), messagePageUrl("", number));
    QVERIFY(catcher.texts().isEmpty());
}

// Fields this version does not know must survive a rewrite. The file has one at the top ("sync"),
// one in the entry ("colour") and one inside a known object ("by"). The format stays 1, as a file
// with format 2 would be set aside instead.
void SavedTest::fieldsOfALaterVersionAreKept()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved-numbers.json"));
    writeFile(path,
              R"({"format": 1, "sync": {"device": "laptop"}, "numbers": [{"number": "+8613800000001",)"
              R"( "status": "在线", "country": "中国", "saved": "2026-03-01T08:00:00.000Z", "note": "bank",)"
              R"( "colour": "red", "seen": {"time": "2026-03-01 08:00:00", "hash": "ab", "by": "phone"}}]})");
    SavedNumbers store(path);
    QVERIFY(loadNow(store).ok());
    QCOMPARE(store.numbers().value(0).seen.time, QStringLiteral("2026-03-01 08:00:00"));
    // Two rewrites of different kinds: the first changes the very entry that carries the extra
    // fields, the second adds another number beside it.
    QVERIFY(noteNow(store, QStringLiteral("+8613800000001"), QStringLiteral("bank login")).ok());
    QVERIFY(saveNow(store, QStringLiteral("+15550000003"), "在线", "美国").ok());

    // Parsed as plain JSON, because the store's own fields would not show whether the unknown ones
    // are still there.
    const QJsonObject root = QJsonDocument::fromJson(contentOf(path)).object();
    QCOMPARE(root.value("format").toInt(), 1);
    QCOMPARE(root.value("sync").toObject().value("device").toString(), QStringLiteral("laptop"));
    QJsonObject kept;
    // Looked up by number and not by place, since the second number takes a place in the list as
    // well.
    for (const QJsonValue &n : root.value("numbers").toArray())
        if (n.toObject().value("number") == QStringLiteral("+8613800000001"))
            kept = n.toObject();
    QCOMPARE(kept.value("note").toString(), QStringLiteral("bank login"));
    QCOMPARE(kept.value("colour").toString(), QStringLiteral("red"));
    QCOMPARE(kept.value("seen").toObject().value("hash").toString(), QStringLiteral("ab"));
}

void SavedTest::closingRightAfterAChangeKeepsIt_data()
{
    QTest::addColumn<int>("lockedForMs"); // by another copy, from the change on
    QTest::newRow("file free") << 0;
    QTest::newRow("another copy holds it for a second") << 1000;
    // Longer than one lock wait: the change is still written once it lets go.
    QTest::newRow("another copy holds it past one lock wait") << SavedFile::kLockWaitMs + 1500;
}

// Changes not yet written when the store is destroyed must still reach the file, even if another
// copy holds the lock at that moment. The other process at the end sees only what was written.
void SavedTest::closingRightAfterAChangeKeepsIt()
{
    QFETCH(int, lockedForMs);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved-numbers.json"));
    {
        SavedNumbers store(path);
        QVERIFY(saveNow(store, QStringLiteral("+8613800000001"), "在线", "中国").ok());
    }
    QLockFile other(path + QStringLiteral(".lock"));
    if (lockedForMs)
        QVERIFY(other.tryLock(0));
    // The lock is let go from a second thread because this one goes straight on to destroy the
    // store, and is held up there while the store waits for the lock.
    std::thread release([&] {
        if (lockedForMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(lockedForMs));
            other.unlock();
        }
    });
    {
        // The user's changes, and the program closes at once.
        SavedNumbers store(path);
        // Neither call is waited for, so the end of the scope may come with both changes still to
        // be written.
        store.setNote(QStringLiteral("+8613800000001"), QStringLiteral("微信注册"));
        store.save(QStringLiteral("+447700900002"), "在线", "英国");
    }
    // A std::thread must be joined before it is destroyed, or the program is terminated. That is
    // why no QVERIFY, which could return early, stands between its start and this line. It also
    // keeps the lock alive for as long as the thread uses it.
    release.join();
    QCOMPARE(listedByAnotherProcess(path), (QStringList{"+447700900002\t英国\t", "+8613800000001\t中国\t微信注册"}));
}

// The record as the saved list shows it: a count per number, the window
// (Ctrl+H) with one number's messages or all, the search, the copy, the
// export, and the removal that may take the record along.
void SavedTest::recordOfTheSavedNumbers()
{
    const QString mine = QStringLiteral("+8613800000001");
    const QString other = QStringLiteral("+447700900002");
    WindowFixture w(site->config());
    QVERIFY(saveNow(w.saved, mine, QStringLiteral("在线"), QStringLiteral("中国")).ok());
    QVERIFY(saveNow(w.saved, other, QStringLiteral("在线"), QStringLiteral("英国")).ok());
    MessageRecord &record = w.core.record();
    const auto message = [](const char *time, const char *text) {
        MessageEntry m;
        m.时间 = QString::fromUtf8(time);
        m.内容 = QString::fromUtf8(text);
        return m;
    };
    record.keep(mine,
                keptOf(mine,
                       {message("2026-12-17 10:01:00", "【Telegram】code 482913"),
                        message("2026-12-17 10:00:00", "hello, world")}));
    // The second page overlaps the first: 10:01 is on both and is kept once, 10:02 is new, and
    // 10:00 is no longer on the page. That makes three messages for this number, with 10:00 marked
    // as gone from the site.
    record.keep(mine,
                keptOf(mine,
                       {message("2026-12-17 10:02:00", "验证码 5566，请勿泄露"),
                        message("2026-12-17 10:01:00", "【Telegram】code 482913")}));
    record.keep(other, keptOf(other, {message("2026-12-17 09:00:00", "【WeChat】验证码 778899")}));
    // Lets the record finish writing, so that the windows start from the complete set of messages.
    recordIdle(record);

    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.app.showSaved();
    SavedNumbersDialog *dialog = w.app.savedDialog();
    QTableView *table = dialog->table();
    // The number saved last is on top, so the counts read 1 for it and 3 for the older one below.
    QTRY_COMPARE(column(table, SavedNumbersDialog::NumberColumn), (QStringList{other, mine}));
    QTRY_COMPARE(column(table, SavedNumbersDialog::RecordColumn), (QStringList{"1", "3"}));
    const int sortedRowOfMine = 1;

    table->selectRow(sortedRowOfMine);
    // A shortcut reaches only the active window, so the dialog has to be active and the table in
    // focus before Ctrl+H is sent.
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_H, Qt::ControlModifier);
    auto *window = dialog->findChild<RecordWindow *>();
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    RecordModel *model = window->model();
    QTRY_COMPARE(model->rowCount(), 3);
    QCOMPARE(window->windowTitle(), QStringLiteral("短信记录"));
    // Newest first; the one the site's page dropped is marked, in grey.
    const auto cell = [&](int row, int column) { return model->index(row, column).data().toString(); };
    QCOMPARE(cell(0, RecordModel::CodeColumn), QStringLiteral("5566"));
    QCOMPARE(cell(1, RecordModel::ServiceColumn), QStringLiteral("Telegram"));
    QCOMPARE(cell(2, RecordModel::TimeColumn), QStringLiteral("2026-12-17 10:00:00  网站上已没有"));
    QVERIFY(model->index(2, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(!model->index(1, 0).data(Qt::ForegroundRole).isValid());
    QTRY_VERIFY(window->bottomLine()->text().startsWith(QStringLiteral("显示 3 条短信 · 数据库 ")));
    QVERIFY(window->bottomLine()->text().endsWith(QDir::toNativeSeparators(record.state().path)));

    // A page read while it is open: its new message comes in at the top,
    // the selection stays with its message, one that left the page is marked.
    window->table()->selectRow(1);
    record.keep(
        mine,
        keptOf(mine,
               {message("2026-12-17 10:03:00", "new one"), message("2026-12-17 10:02:00", "验证码 5566，请勿泄露")}));
    QTRY_COMPARE(model->rowCount(), 4);
    QCOMPARE(cell(0, RecordModel::TextColumn), QStringLiteral("new one"));
    QVERIFY(window->currentMessage());
    QCOMPARE(window->currentMessage()->code, QStringLiteral("482913"));
    // The mark is waited for by itself, as the row count alone does not show that the older rows
    // have been updated.
    QTRY_VERIFY(cell(2, RecordModel::TimeColumn).endsWith(QStringLiteral("网站上已没有")));

    // All numbers, from the box above, by keyboard.
    window->scopeBox()->setFocus();
    QTest::keyClick(window->scopeBox(), Qt::Key_Down);
    // The four messages of this number and the one of the other. That one is from 09:00, the
    // oldest, so it comes last.
    QTRY_COMPARE(model->rowCount(), 5);
    QCOMPARE(cell(4, RecordModel::NumberColumn), other);
    // The search filters as the user types (Chinese comes from the input method, whole).
    window->searchField()->setFocus();
    window->searchField()->insert(QStringLiteral("微"));
    window->searchField()->insert(QStringLiteral("信"));
    // None of the texts contains 微信; the message found says 【WeChat】. The search therefore has to
    // match a service by its Chinese name as well as by the text itself.
    QTRY_COMPARE(model->rowCount(), 1);
    QCOMPARE(cell(0, RecordModel::CodeColumn), QStringLiteral("778899"));
    QTRY_VERIFY(window->bottomLine()->text().startsWith(QStringLiteral("显示 1 条短信")));

    // Ctrl+C copies the code; a message without one, its text.
    QGuiApplication::clipboard()->clear();
    window->table()->selectRow(0);
    window->table()->setFocus();
    QTest::keyClick(window->table(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("778899"));
    window->searchField()->setText(QStringLiteral("hello"));
    // Waits for the text and not for the row count: the earlier search left one row too, so a wait
    // for a count of 1 would pass on the old result.
    QTRY_COMPARE(cell(0, RecordModel::TextColumn), QStringLiteral("hello, world"));
    QCOMPARE(model->rowCount(), 1);
    window->table()->selectRow(0);
    window->copyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello, world"));

    // The export writes what is shown.
    const QString csv = w.folder.filePath(QStringLiteral("shown.csv"));
    // Set up before the export starts, so that the signal is caught however soon it comes. Its
    // second argument is the error text, empty on success.
    QSignalSpy exported(window, &RecordWindow::exported);
    window->exportTo(csv);
    QTRY_COMPARE(exported.size(), 1);
    QCOMPARE(exported[0][1].toString(), QString());
    QCOMPARE(contentOf(csv).count("\r\n"), 2);
    // The text has a comma in it, so it must be quoted to stay one field.
    QVERIFY(contentOf(csv).contains("\"hello, world\""));

    // Removing the number, with its record ticked: the other's stays.
    window->close();
    table->selectRow(1);
    QCOMPARE(dialog->selectedNumber(), mine);
    QStringList asked;
    ModalCatcher catcher([&](QWidget *m) {
        if (auto *box = qobject_cast<QMessageBox *>(m)) {
            QCheckBox *check = box->checkBox();
            // Notes the label and the state of the tick before changing it, so the check below
            // sees how the box was first offered. A box without a tick would leave an empty
            // string.
            asked << (check ? check->text() + (check->isChecked() ? " ✓" : " ☐") : QString());
            if (check)
                check->setChecked(true);
            box->button(QMessageBox::Yes)->click();
        }
    });
    dialog->findChild<QPushButton *>(QStringLiteral("savedRemove"))->click();
    QCOMPARE(asked, QStringList{"同时删除这个号码的短信记录 ☐"}); // off unless ticked
    QTRY_COMPARE(record.count(mine), 0);
    // Asked of the record once more by a query, besides the count it gives directly. The empty
    // second part means no search text.
    QCOMPARE(countNow(record, {mine, {}}), 0);
    QCOMPARE(record.count(other), 1);
}

void SavedTest::damagedRecordIsSetAsideWithABox()
{
    QTemporaryDir folder;
    // 8000 bytes of plain text, long enough to fill the header SQLite looks for. An empty file
    // would not do, as SQLite takes one for a new database.
    const QByteArray damaged = QByteArray("not a database, ").repeated(500);
    writeFile(folder.filePath(QStringLiteral("messages.sqlite")), damaged);
    // A valid file with no numbers, so that the record is the only damaged one and a single box is
    // expected.
    writeFile(folder.filePath(QStringLiteral("saved-numbers.json")), R"({"format": 1, "numbers": []})");
    const QByteArray savedBefore = contentOf(folder.filePath(QStringLiteral("saved-numbers.json")));
    SavedNumbers store(folder.filePath(QStringLiteral("saved-numbers.json")));
    ModalCatcher catcher;
    // Both files are written and the catcher is ready before this, as the fixture brings up the
    // record that lies beside the store's file.
    WindowFixture w(site->config(), &store);
    w->show();
    QTRY_COMPARE(catcher.seen.size(), 1);
    QCOMPARE(catcher.seen[0].title, QStringLiteral("提示"));
    QVERIFY(catcher.texts()[0].startsWith(QStringLiteral("短信记录文件无法读取")));
    const QStringList asideNames = QDir(folder.path()).entryList({QStringLiteral("messages.damaged-*.sqlite")});
    QCOMPARE(asideNames.size(), 1);
    QVERIFY(catcher.texts()[0].contains(QDir::toNativeSeparators(folder.filePath(asideNames[0]))));
    QVERIFY(!catcher.seen[0].details.isEmpty());
    // Moved aside byte for byte, while the saved numbers next to it stay as they were.
    QCOMPARE(contentOf(folder.filePath(asideNames[0])), damaged);
    QCOMPARE(contentOf(folder.filePath(QStringLiteral("saved-numbers.json"))), savedBefore);
    // A new one where the old one was.
    QVERIFY(QFile::exists(w.core.record().state().path));
}

// Another program holds the record past the wait: the list's bottom line
// says so, the page waits in memory, and the next read writes it.
void SavedTest::recordWriteFailureShowsInTheList()
{
    const QString mine = QStringLiteral("+8613800000001");
    WindowFixture w(site->config());
    QVERIFY(saveNow(w.saved, mine, QStringLiteral("在线"), QStringLiteral("中国")).ok());
    MessageRecord &record = w.core.record();
    recordIdle(record);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.app.showSaved();
    SavedNumbersDialog *dialog = w.app.savedDialog();
    auto *line = dialog->findChild<QLabel *>(QStringLiteral("savedStatus"));
    QVERIFY(line);
    // The line as it stands when nothing is wrong; the end of the test expects it back.
    QVERIFY(line->text().startsWith(QStringLiteral("收藏保存在")));

    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(record.state().path.toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock without changing anything, so the record's own
    // write finds the database busy until the COMMIT below.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    MessageEntry first;
    first.时间 = QStringLiteral("2026-12-17 10:00:00");
    first.内容 = QStringLiteral("held while the file is locked");
    record.keep(mine, keptOf(mine, {first}));
    // The failure is reported only after the writer has given up waiting for the lock, hence the
    // longer limit.
    QTRY_VERIFY_WITH_TIMEOUT(line->text().startsWith(QStringLiteral("短信记录写入失败：")), kStoreWaitMs);
    QCOMPARE(record.state().unwritten, 1);

    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    MessageEntry second = first;
    second.时间 = QStringLiteral("2026-12-17 10:05:00");
    second.内容 = QStringLiteral("written with it");
    // The new page lists the earlier message again. It must be counted once whether it comes from
    // the page held in memory or from this one, so the record ends with 2.
    record.keep(mine, keptOf(mine, {second, first}));
    QTRY_VERIFY_WITH_TIMEOUT(line->text().startsWith(QStringLiteral("收藏保存在")), kStoreWaitMs);
    QCOMPARE(record.count(mine), 2);
}

SITE_TEST_MAIN(SavedTest)
void SavedTest::listModelChangesRowByRow()
{
    QTemporaryDir folder;
    SavedNumbers store(folder.filePath(QStringLiteral("saved-numbers.json")));
    // Newest first puts these in the list as 3, 2, 1, so the number ending in 2 is in row 1.
    for (const char *number : {"+15550000001", "+15550000002", "+15550000003"})
        QVERIFY(saveNow(store, QString::fromLatin1(number), QString(), QStringLiteral("美国")).ok());
    SavedNumbersModel model(store, nullptr, nullptr);
    QCOMPARE(model.rowCount(), 3);
    const int at = model.rowOf(QStringLiteral("+15550000002"));
    QVERIFY(at >= 0);
    // A persistent index moves along with rows inserted or removed above it but does not survive a
    // reset, so it behaves as a view's selection would. The spies tell the two kinds of change
    // apart.
    const QPersistentModelIndex selected = model.index(at, SavedNumbersModel::NoteColumn);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // The new number goes in at row 0 and pushes the watched one from row 1 to row 2. Removing the
    // number between them, further down, brings it back to row 1.
    QVERIFY(saveNow(store, QStringLiteral("+15550000004"), QString(), QStringLiteral("美国")).ok());
    QTRY_COMPARE(model.rowCount(), 4);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.numberAt(selected.row()), QStringLiteral("+15550000002"));
    // The saved order: the newest first.
    QCOMPARE(model.numberAt(0), QStringLiteral("+15550000004"));

    QVERIFY(
        waitFor([&](SavedNumbers::Done done) { store.remove(QStringLiteral("+15550000003"), std::move(done)); }).ok());
    QTRY_COMPARE(model.rowCount(), 3);
    QCOMPARE(removed.count(), 1);
    QVERIFY(selected.isValid());
    QCOMPARE(model.numberAt(selected.row()), QStringLiteral("+15550000002"));

    // A note typed shows at once, and is the file's once written.
    QVERIFY(model.setData(selected, QStringLiteral("论坛")));
    QCOMPARE(selected.data().toString(), QStringLiteral("论坛"));
    QTRY_COMPARE(store.find(QStringLiteral("+15550000002"))->note, QStringLiteral("论坛"));
    // Over an insertion, a removal and an edit the model was never reset, which in a view would
    // have dropped the selection.
    QCOMPARE(resets.count(), 0);
}

#include "tst_saved.moc"

void SavedTest::recordViewFollowsWrites_data()
{
    // A number's messages, newest first, written while the view shows the
    // newest 200 of 300 (or, scrolled to its end, all of them).
    QTest::addColumn<bool>("scrolledToEnd");
    QTest::addColumn<QStringList>("writes"); // number:minute:text, or number:forget
    QTest::addColumn<int>("shownAfter");
    // Even minutes belong to a and odd ones to b, from 0 to 299, so the first 200 rows are minutes
    // 299 down to 100. Minute 400 is newer than them all and adds a row at the top: 201.
    QTest::newRow("new at the top") << false << QStringList{"a:400:new"} << 201;
    QTest::newRow("first seen, between shown rows") << false << QStringList{"a:250:late"} << 201;
    // Minute 10 lies below minute 100, the last one loaded, so the view stays at 200 rows and
    // would meet it only on scrolling.
    QTest::newRow("older than the rows loaded: comes with scrolling") << false << QStringList{"a:10:old"} << 200;
    // The page repeats a message already kept, so no row is added; what changes is that b's other
    // messages are no longer on the page.
    QTest::newRow("left the page, far down") << false << QStringList{"b:299:message 299"} << 200;
    // Of the 200 rows loaded, half are a's, so b's 100 remain.
    QTest::newRow("forgotten: its rows leave, the other's stay") << false << QStringList{"a:forget"} << 100;
    QTest::newRow("scrolled to the end: an old one shows in its place") << true << QStringList{"a:10:old"} << 301;
    QTest::newRow("two numbers back to back") << false << QStringList{"a:400:new a", "b:401:new b"} << 202;
}

// Whatever is written, the rows the model has loaded must equal the start of the record's own
// list, and a selected message must keep its index. The model gets there by refreshing on the
// record's written signal.
void SavedTest::recordViewFollowsWrites()
{
    QFETCH(bool, scrolledToEnd);
    QFETCH(QStringList, writes);
    QFETCH(int, shownAfter);

    QTemporaryDir dir;
    MessageRecord record(dir.filePath(QStringLiteral("messages.sqlite")));
    const QHash<QString, QString> numbers{{"a", "+8613800000001"}, {"b", "+8613800000002"}};
    // Minutes counted from midnight on a fixed day, so minute 400 becomes 06:40:00. The fixed
    // width makes the texts sort in the order of time.
    const auto at = [](int minute) {
        return QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC)
            .addSecs(minute * 60)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // 300 messages, a minute apart, the two numbers taking turns.
    QHash<QString, QList<MessageEntry>> pages;
    // Counts down so that each number's page is built newest first, with 150 messages apiece.
    for (int minute = 299; minute >= 0; --minute) {
        MessageEntry m;
        m.时间 = at(minute);
        m.内容 = QStringLiteral("message %1").arg(minute);
        pages[minute % 2 ? QStringLiteral("b") : QStringLiteral("a")] << m;
    }
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        record.keep(numbers[it.key()], keptOf(numbers[it.key()], *it));
    recordIdle(record);

    RecordModel model(record);
    QObject::connect(&record, &MessageRecord::written, &model, &RecordModel::refresh);
    model.setQuery({});
    QTRY_COMPARE(model.rowCount(), RecordModel::kPage);
    // Fetching runs in the background, so each part has to arrive before the next is asked for.
    // Here one more fetch brings the 200 rows to 300.
    while (scrolledToEnd && model.canFetchMore({})) {
        model.fetchMore({});
        QTRY_VERIFY(!model.isFetching());
    }
    QCOMPARE(model.rowCount(), scrolledToEnd ? 300 : RecordModel::kPage);
    // A selection's persistent index stays with its message.
    const QPersistentModelIndex selected = model.index(150, 0);
    const qint64 selectedId = model.message(150).id;

    // The writes are not waited for one by one, so a second can come in while the model is still
    // refreshing for the first.
    for (const QString &write : writes) {
        const QStringList parts = write.split(QLatin1Char(':'));
        const QString number = numbers[parts[0]];
        // Handled before the parts are read as a message, as this form has no minute and no text.
        if (parts[1] == QLatin1String("forget")) {
            record.forget(number);
            continue;
        }
        MessageEntry m;
        m.时间 = at(parts[1].toInt());
        m.内容 = parts[2];
        // Handing over a page with a single message also tells the record that the number's other
        // messages are no longer on the site.
        record.keep(number, keptOf(number, {m}));
    }
    recordIdle(record);
    QTRY_VERIFY(!model.isFetching());
    QTRY_COMPARE(model.rowCount(), shownAfter);
    // What the view shows is the record's own order, from the top.
    const QList<KeptMessage> truth = fetchAll(record, {}, 500);
    for (int row = 0; row < model.rowCount(); ++row) {
        const KeptMessage &shown = model.message(row);
        QVERIFY2(shown == truth.value(row),
                 qPrintable(QStringLiteral("row %1: %2 %3, the record has %4 %5")
                                .arg(row)
                                .arg(shown.time, shown.text, truth.value(row).time, truth.value(row).text)));
    }
    QVERIFY(selected.isValid()); // b's, never forgotten
    QCOMPARE(model.message(selected.row()).id, selectedId);
}
