// The message record: what is kept, once; what is found; what is written out;
// and what happens to a file that is damaged, newer, locked or cut short.
#include "messagekeeper.h"
#include "recordwait.h"
#include "savedrows.h"
#include "sitetime.h"
#include "storewait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Distinct digits matter here: the search row for part of a number looks for 7700900, which stands
// in kOther and not in kNumber.
const QString kNumber = QStringLiteral("+8613800000001");
const QString kOther = QStringLiteral("+447700900123");

// The wall-clock field is worked out from the time string by siteWallClock, so the two agree.
// Other fields keep their defaults.
MessageEntry entry(const QString &time, const QString &text)
{
    MessageEntry m;
    m.时间 = time;
    m.时刻 = siteWallClock(time);
    m.内容 = text;
    return m;
}

// A page as the site shows it, newest first.
QList<MessageEntry> page(std::initializer_list<std::pair<const char *, const char *>> messages)
{
    // The order given is the order kept: nothing is sorted here, so a caller has to list the
    // newest message first, as the site does.
    QList<MessageEntry> list;
    for (const auto &m : messages)
        list << entry(QString::fromUtf8(m.first), QString::fromUtf8(m.second));
    return list;
}

// Order is kept, so comparing the result with a list checks the sorting of the rows as well as
// their texts.
QStringList textsOf(const QList<KeptMessage> &rows)
{
    QStringList texts;
    for (const KeptMessage &m : rows)
        texts << m.text;
    return texts;
}

// Times are fixed and in UTC, so the same arguments give an equal take and a test can build its
// expectation by calling this again. The minute has to be 0 to 59. Minute 2 starts at 10:02:00 and
// ends 75 seconds later, at 10:03:15.
KeptTake takeOf(const QString &number, TakeOutcome outcome, int minute)
{
    const QDateTime started(QDate(2026, 12, 18), QTime(10, minute), Qt::UTC);
    return {number, QStringLiteral("Telegram"), QStringLiteral("美国"), started, started.addSecs(75), outcome, 75};
}

// Turns the answer by callback into a return value. The callback writes to locals by reference, so
// it has to run before this returns; recordIdle waits for that.
QList<KeptTake> takesNow(MessageRecord &record)
{
    QList<KeptTake> takes;
    // Tells an answer with no takes from no answer at all, which would both leave the list empty.
    // A missing answer stops the whole run through qFatal, because QVERIFY cannot be used in a
    // function that returns a value.
    bool over = false;
    record.loadTakes(nullptr, [&](const QList<KeptTake> &t) {
        takes = t;
        over = true;
    });
    recordIdle(record);
    if (!over)
        qFatal("the record did not give its takes");
    return takes;
}

// The helper program has to be built into the folder of the test program, or the tests that start
// a second process fail.
QString driverPath()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/record_driver.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/record_driver");
#endif
}

// A file that cannot be opened gives the same empty result as an empty file, so a caller that
// cares has to check the content.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY here records the failure and leaves this helper, not the test that called it.
// The file is closed on return, so the content can be read back straight away.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A CSV file read back by the rules a spreadsheet program follows.
QList<QStringList> readCsv(QByteArray bytes)
{
    // A row is added when a CRLF is met outside quotes. Text after the last CRLF is dropped, so a
    // file whose last line lacks its ending comes back one row short and the row counts in the
    // tests notice it.
    QList<QStringList> rows;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one. For "a""b" the first quote opens the
            // field, a is added, the pair adds one quote and skips the second, b is added and the
            // last quote closes: the field is a"b. This test has to come before the one for a
            // closing quote.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                // Commas and line breaks inside quotes land here as plain text, which is how a
                // message of two lines stays one field.
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            // Cleared after being added, so two commas in a row give an empty field and the
            // columns keep their places.
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared. One whose name ends in _data
// supplies the rows for the test of the same name, and init runs before each test and each row, so
// no test sees the file of another.
class RecordTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keptOnce();
    void keptOnceByTwoCopies();
    void openedWhileAnotherCopyWrites();
    void leftThePageStillKept();
    void savingKeepsWhatWasRead();
    void forgetting();
    void removingASavedNumber_data();
    void removingASavedNumber();
    void search_data();
    void search();
    void pagesAsAViewFetches();
    void exportReadsBackAsWritten();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void laterVersionIsNotWrittenOver();
    void sameNumberOfTwoSites();
    void lockedWriteIsHeldAndWrittenLater();
    void killedDuringWrites();
    void keptInTheDataFolder();
    void takesKeptAcrossARestart();
    void takeHeldWhileLocked();

private:
    // Held by pointer so that init can replace it: the new folder takes the place of the old one,
    // which is deleted with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(QStringLiteral("messages.sqlite")); }
};

void RecordTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The same page read by the watch, by a reader and by the picker is kept
// once, and a page with one new message adds that one.
void RecordTest::keptOnce()
{
    SavedNumbers saved(m_dir->filePath(QStringLiteral("saved-numbers.json")));
    // The number has to be saved before its pages are read, since the keeper passes on the pages
    // of saved numbers alone.
    QVERIFY(saveNow(saved, kNumber, QStringLiteral("在线"), QStringLiteral("中国")).ok());
    MessageRecord record(path());
    MessageKeeper keeper(record, saved);
    const auto first = page({{"2026-12-17 10:02:00", "【Telegram】Your code is 482913"},
                             {"2026-12-17 10:01:00", "您的验证码是 5566，请勿泄露"},
                             {"2026-12-17 10:00:00", "欢迎使用"}});
    keeper.pageRead(kNumber, first); // the watch
    keeper.pageRead(kNumber, first); // a reader's first page, by its second way
    MessageRecord again(path());     // and through another connection
    // Goes past the keeper and through a second connection, so a repeat has to be noticed in the
    // file; a memory of what one record object has written would not be enough.
    again.keep(kNumber, keptOf(kNumber, first));
    // Both are waited for because their writes may land in either order; the count has to be 3 in
    // both cases.
    recordIdle(again);
    recordIdle(record);
    QCOMPARE(countNow(record, {kNumber, {}}), 3);

    auto second = first;
    // The new message goes in front because a page is newest first. Three of the four messages are
    // already kept, so the count goes from 3 to 4 and not to 7.
    second.prepend(entry(QStringLiteral("2026-12-17 10:03:00"), QStringLiteral("【WeChat】验证码 778899")));
    keeper.pageRead(kNumber, second);
    recordIdle(record);
    const QList<KeptMessage> rows = fetchAll(record, {kNumber, {}});
    QCOMPARE(rows.size(), 4);
    QCOMPARE(record.count(kNumber), 4);
    // Service and code are worked out from the text when a page is kept. The oldest message holds
    // no code and gives an empty one, not a failure.
    QCOMPARE(rows[0].code, QStringLiteral("778899"));
    QCOMPARE(rows[1].service, QStringLiteral("Telegram"));
    QCOMPARE(rows[1].code, QStringLiteral("482913"));
    QCOMPARE(rows[2].code, QStringLiteral("5566"));
    QCOMPARE(rows[3].code, QString());
    // Not saved: not kept.
    keeper.pageRead(kOther, first);
    recordIdle(record);
    QCOMPARE(countNow(record, {kOther, {}}), 0);
}

// Two copies of the program write the same pages at once: each message
// once, none lost.
void RecordTest::keptOnceByTwoCopies()
{
    // Real processes rather than two objects, so that the locking between programs is what gets
    // tested.
    QProcess a;
    QProcess b;
    const QString driver = driverPath();
    // Both get the same file, number and page count, so they try to write the same 30 pages.
    a.start(driver, {path(), kNumber, QStringLiteral("30")});
    b.start(driver, {path(), kNumber, QStringLiteral("30")});
    QVERIFY(a.waitForFinished(kStoreWaitMs) && b.waitForFinished(kStoreWaitMs));
    QVERIFY2(a.exitCode() == 0, a.readAllStandardError().constData());
    QVERIFY2(b.exitCode() == 0, b.readAllStandardError().constData());
    MessageRecord record(path());
    // Fetched 500 at a time, so the 600 rows expected take more than one fetch.
    const QList<KeptMessage> rows = fetchAll(record, {}, 500);
    // Thirty pages of 20 messages make 600. Copies that did not notice each other's rows would
    // leave up to 1200.
    QCOMPARE(rows.size(), 30 * 20);
    const QStringList texts = textsOf(rows);
    // The count alone would miss one message lost and another kept twice; 600 different texts rule
    // that out.
    QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), 30 * 20);
}

// Another copy is writing to a new file as this one opens it: this one
// waits for it, as for any write, rather than fail at once.
void RecordTest::openedWhileAnotherCopyWrites()
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take none until the first
    // statement, and the record would find the file free.
    QCOMPARE(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A wait far beyond the other copy's write.
    MessageRecord record(path(), 60000);
    // The lock is let go after 300 ms, far inside the wait of 60000 ms. The timer fires on this
    // thread, so it counts on recordIdle running the event loop while it waits.
    QTimer::singleShot(300, this, [db] {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    recordIdle(record);
    QCOMPARE(record.state().writeFailure, QString());
    record.keep(kNumber, keptOf(kNumber, page({{"2026-12-17 10:00:00", "a"}})));
    recordIdle(record);
    QCOMPARE(record.count(kNumber), 1);
}

// A message the site's page no longer shows stays, marked; one that comes
// back is on the page again.
void RecordTest::leftThePageStillKept()
{
    MessageRecord record(path());
    record.keep(
        kNumber,
        keptOf(kNumber,
               page({{"2026-12-17 10:02:00", "c"}, {"2026-12-17 10:01:00", "b"}, {"2026-12-17 10:00:00", "a"}})));
    // This page reaches back to c. The older b and a are missing from it and get marked, while c,
    // on both pages, stays on the page and is not added again.
    record.keep(kNumber, keptOf(kNumber, page({{"2026-12-17 10:03:00", "d"}, {"2026-12-17 10:02:00", "c"}})));
    recordIdle(record);
    QList<KeptMessage> rows = fetchAll(record, {kNumber, {}});
    QCOMPARE(textsOf(rows), (QStringList{"d", "c", "b", "a"}));
    QCOMPARE(rows[0].onPage, true);
    QCOMPARE(rows[1].onPage, true);
    QCOMPARE(rows[2].onPage, false);
    QCOMPARE(rows[3].onPage, false);
    // Another number's page leaves these as they are.
    record.keep(kOther, keptOf(kOther, page({{"2026-12-17 11:00:00", "x"}})));
    recordIdle(record);
    rows = fetchAll(record, {kNumber, {}});
    QCOMPARE(rows[0].onPage, true);
    QCOMPARE(record.count(kNumber), 4);
    QCOMPARE(record.count(kOther), 1);
}

// What this run read of a number before it was saved is kept at its saving.
void RecordTest::savingKeepsWhatWasRead()
{
    SavedNumbers saved(m_dir->filePath(QStringLiteral("saved-numbers.json")));
    QVERIFY(loadNow(saved).ok());
    MessageRecord record(path());
    MessageKeeper keeper(record, saved);
    // The number is not saved yet, so the keeper holds this page in memory and the record stays
    // empty.
    keeper.pageRead(kNumber, page({{"2026-12-17 10:01:00", "Your code is 1234"}, {"2026-12-17 10:00:00", "hi"}}));
    recordIdle(record);
    QCOMPARE(countNow(record, {}), 0);
    // Counts numbers, not messages: the page held two messages and the answer is 1.
    QCOMPARE(keeper.remembered(), 1);
    // Nothing is called on the keeper here: it has to notice the saving by itself and hand over
    // what it holds.
    QVERIFY(saveNow(saved, kNumber, QStringLiteral("在线"), QStringLiteral("中国")).ok());
    recordIdle(record);
    QCOMPARE(textsOf(fetchAll(record, {kNumber, {}})), (QStringList{"Your code is 1234", "hi"}));
    // What was handed over is let go, so a later page is not written together with old ones from
    // memory.
    QCOMPARE(keeper.remembered(), 0);
}

void RecordTest::forgetting()
{
    MessageRecord record(path());
    record.keep(kNumber, keptOf(kNumber, page({{"2026-12-17 10:00:00", "a"}})));
    record.keep(kOther, keptOf(kOther, page({{"2026-12-17 10:00:00", "b"}})));
    // Starts as a text that is not empty, because an empty error means success: without it, a
    // callback that was never run would look like one that reported success.
    QString error = QStringLiteral("not answered");
    record.forget(kNumber, [&](const QString &e) { error = e; });
    recordIdle(record);
    QCOMPARE(error, QString());
    QCOMPARE(record.count(kNumber), 0);
    QCOMPARE(textsOf(fetchAll(record, {})), QStringList{"b"});
}

void RecordTest::removingASavedNumber_data()
{
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<bool>("recordThere");
    QTest::newRow("the number alone") << false << true;
    QTest::newRow("with its messages") << true << true;
    // Without a record the removal gets a null pointer, and has to succeed even though the
    // messages were asked to go too.
    QTest::newRow("with its messages, no record") << true << false;
}

// What removing a saved number removes: the number; its kept messages only
// when asked; its takes never; nobody else's anything.
void RecordTest::removingASavedNumber()
{
    QFETCH(bool, withRecord);
    QFETCH(bool, recordThere);
    SavedNumbers saved(m_dir->filePath(QStringLiteral("saved-numbers.json")));
    QVERIFY(saveNow(saved, kNumber, QStringLiteral("在线"), QStringLiteral("中国")).ok());
    QVERIFY(saveNow(saved, kOther, QStringLiteral("在线"), QStringLiteral("英国")).ok());
    MessageRecord record(path());
    record.keep(kNumber, keptOf(kNumber, page({{"2026-12-17 10:00:00", "a"}})));
    record.keep(kOther, keptOf(kOther, page({{"2026-12-17 10:00:00", "b"}})));
    const QDateTime at(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC);
    record.keepTake({kNumber, QStringLiteral("Telegram"), QStringLiteral("中国"), at, at, TakeOutcome::CodeCame, 30});
    recordIdle(record);

    // Unlike the callback of forget, this one is expected to stay silent on success, so the text
    // has to be unchanged at the end.
    QString recordError = QStringLiteral("not told");
    const StoreOutcome removed = waitFor([&](SavedNumbers::Done done) {
        removeSavedNumber(saved, recordThere ? &record : nullptr, kNumber, withRecord, done,
                          [&](const QString &error) { recordError = error; });
    });
    QVERIFY(removed.ok());
    // The outcome waited for above is that of the saved numbers; the record may still be busy with
    // its own part.
    recordIdle(record);
    QVERIFY(!saved.find(kNumber));
    QVERIFY(saved.find(kOther));
    QCOMPARE(recordError, QStringLiteral("not told")); // nothing failed
    // Reads as (withRecord and recordThere) ? 0 : 1. The three rows give 1, 0 and 1: the messages
    // go when they were asked for and there is a record to take them from.
    QCOMPARE(record.count(kNumber), withRecord && recordThere ? 0 : 1);
    QCOMPARE(record.count(kOther), 1);
    QCOMPARE(takesNow(record).size(), 1); // a take outlives its number
}

// The expected names are listed newest first, as the rows come back, so each row checks the order
// too. An empty number means all numbers.
void RecordTest::search_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("empty: everything") << QString() << QString()
                                       << QStringList{"percent", "under",    "quote",  "markup", "control",
                                                      "long",    "telegram", "wechat", "plain",  "axb"};
    QTest::newRow("text") << QString() << QStringLiteral("快件已签收") << QStringList{"plain"};
    QTest::newRow("text, any case") << QString() << QStringLiteral("YOUR CODE") << QStringList{"telegram"};
    // A trigram index cannot match fewer than three characters, so a search this short has to be
    // answered in another way and still find its row.
    QTest::newRow("two characters") << QString() << QStringLiteral("快件") << QStringList{"plain"};
    QTest::newRow("quote in a phrase") << QString() << QStringLiteral("\"quoted\"") << QStringList{"quote"};
    // The message itself says WeChat, so this word can be found through the service worked out
    // from the text, not through the text.
    QTest::newRow("service") << QString() << QStringLiteral("微信") << QStringList{"wechat"};
    QTest::newRow("code") << QString() << QStringLiteral("482913") << QStringList{"telegram"};
    // Neither text holds these digits; both are found through the number they came to.
    QTest::newRow("number") << QString() << QStringLiteral("7700900") << QStringList{"wechat", "plain"};
    // In a LIKE pattern a percent sign matches anything, so taken as a pattern this search would
    // return all the rows.
    QTest::newRow("percent is a percent") << QString() << QStringLiteral("%") << QStringList{"percent"};
    // The message axb is there for this row: with the underscore read as a wildcard, it would be
    // found as well.
    QTest::newRow("underscore is an underscore") << QString() << QStringLiteral("a_b") << QStringList{"under"};
    // No text holds a backslash, so nothing is found. Were it taken as an escape for the percent
    // sign, the message with 50% would turn up.
    QTest::newRow("backslash is a backslash") << QString() << QStringLiteral("\\%") << QStringList{};
    QTest::newRow("quotes") << QString() << QStringLiteral("'\"") << QStringList{"quote"};
    QTest::newRow("markup as text") << QString() << QStringLiteral("<b>") << QStringList{"markup"};
    QTest::newRow("control characters") << QString() << QStringLiteral("\x01\t") << QStringList{"control"};
    QTest::newRow("inside 100,000 characters") << QString() << QStringLiteral("needle") << QStringList{"long"};
    QTest::newRow("one number's") << kOther << QString() << QStringList{"wechat", "plain"};
    QTest::newRow("one number's, searched") << kNumber << QStringLiteral("code") << QStringList{"telegram"};
    QTest::newRow("nothing") << QString() << QStringLiteral("nowhere") << QStringList{};
}

void RecordTest::search()
{
    QFETCH(QString, number);
    QFETCH(QString, search);
    QFETCH(QStringList, found);

    MessageRecord record(path());
    // Each text's name follows a tab, for the expectation.
    const QString longText
        = QString(50000, QLatin1Char('x')) + QStringLiteral("needle") + QString(49994, QLatin1Char('y'));
    // The long text is 50000 + 6 + 49994 = 100000 characters, with the word sought in the middle.
    // In the control text the space after \x02 is needed: without it the b and e of bell would be
    // read as further hex digits.
    record.keep(
        kNumber,
        keptOf(kNumber,
               {entry("2026-12-17 10:09:00", "only 50% off\tpercent"), entry("2026-12-17 10:08:00", "a_b\tunder"),
                entry("2026-12-17 10:07:00", "it's \"quoted\" '\"\tquote"),
                entry("2026-12-17 10:06:00", "<b>bold</b><script>x</script>\tmarkup"),
                entry("2026-12-17 10:05:00", QStringLiteral("\x01\t\x02 bell\tcontrol")),
                entry("2026-12-17 10:04:00", longText + QStringLiteral("\tlong")),
                entry("2026-12-17 10:03:00", "Your code is 482913 (Telegram)\ttelegram"),
                entry("2026-12-17 10:00:00", "axb\taxb")}));
    record.keep(kOther,
                keptOf(kOther,
                       {entry("2026-12-17 10:02:00", "【WeChat】验证码 778899\twechat"),
                        entry("2026-12-17 10:01:00", "您的快件已签收\tplain")}));
    recordIdle(record);
    // The way chosen, and each way a search can go: a scan, and the trigram
    // index with the numbers' table.
    for (const auto way :
         {MessageRecord::SearchWay::Chosen, MessageRecord::SearchWay::Scan, MessageRecord::SearchWay::Index}) {
        // The same rows have to come back in the same order whichever way is taken, so that the
        // choice between them stays a matter of speed.
        record.setSearchWayForTests(way);
        QStringList names;
        // Takes what follows the last tab, because the control text has a tab of its own before
        // the one that leads its name.
        for (const KeptMessage &m : fetchAll(record, {number, search}))
            names << m.text.section(QLatin1Char('\t'), -1);
        QCOMPARE(names, found);
    }
    // The count has to agree with the rows. It runs with the index way still set, as the loop left
    // it.
    QCOMPARE(countNow(record, {number, search}), found.size());
    // A long text is kept whole.
    if (search == QLatin1String("needle"))
        QCOMPARE(fetchAll(record, {number, search}).value(0).text.size(), longText.size() + 5);
}

// Fetching a page at a time after the last row seen gives every row once,
// newest first, also when several share a time.
void RecordTest::pagesAsAViewFetches()
{
    // Three messages share a minute: 0, 1 and 2 are at 10:00, 48 and 49 at 10:16.
    MessageRecord record(path());
    QList<MessageEntry> list;
    for (int i = 0; i < 50; ++i)
        list << entry(QStringLiteral("2026-12-17 10:%1:00").arg(i / 3, 2, 10, QLatin1Char('0')), QString::number(i));
    // Built oldest first, turned round because a page is newest first.
    std::reverse(list.begin(), list.end());
    record.keep(kNumber, keptOf(kNumber, list));
    recordIdle(record);
    // Seven rows do not fit groups of three: the first fetch ends at 43, while 42 has the same
    // time. Going on from the time alone would skip 42 or repeat 43 and 44, so the place has to be
    // told by more than the time.
    const QList<KeptMessage> rows = fetchAll(record, {}, 7);
    QCOMPARE(rows.size(), 50);
    // Within a shared minute the order of the page decides: 49 stood above 48.
    QCOMPARE(rows.first().text, QStringLiteral("49"));
    QCOMPARE(rows.last().text, QStringLiteral("0"));
    for (int i = 1; i < rows.size(); ++i)
        QVERIFY(rows[i - 1].at >= rows[i].at);
}

void RecordTest::exportReadsBackAsWritten()
{
    MessageRecord record(path());
    // Holds a comma, quotes and a line break, the characters that would break a row if the field
    // were not quoted and its quotes doubled.
    const QString awkward = QStringLiteral("您好, \"朋友\"\n第二行：验证码 4821");
    record.keep(
        kNumber,
        keptOf(kNumber,
               page({{"2026-12-17 10:01:00", "=HYPERLINK(\"http://x\")"}, {"2026-12-17 10:00:00", "placeholder"}})));
    record.keep(kOther, keptOf(kOther, {entry(QStringLiteral("2026-12-17 09:00:00"), awkward)}));
    // This second page no longer shows the placeholder, which is what fills the last column of its
    // row in the export.
    record.keep(kNumber, keptOf(kNumber, page({{"2026-12-17 10:01:00", "=HYPERLINK(\"http://x\")"}})));
    // A name outside ASCII, so that the path is tested along with the content.
    const QString file = m_dir->filePath(QStringLiteral("导出.csv"));
    QString error = QStringLiteral("not answered");
    record.exportCsv({}, file, nullptr, [&](const QString &e) { error = e; });
    recordIdle(record);
    QCOMPARE(error, QString());
    const QByteArray bytes = contentOf(file);
    // The byte order mark lets spreadsheet programs read the file as UTF-8 instead of the system's
    // own code page.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"号码\""));
    const QList<QStringList> rows = readCsv(bytes);
    // The heading and three messages.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], (QStringList{"号码", "时间", "服务", "验证码", "内容", "网站上已没有"}));
    // A formula from a stranger stays text in a spreadsheet.
    QCOMPARE(rows[1], (QStringList{kNumber, "2026-12-17 10:01:00", "", "", "'=HYPERLINK(\"http://x\")", ""}));
    QCOMPARE(rows[2], (QStringList{kNumber, "2026-12-17 10:00:00", "", "", "placeholder", "是"}));
    QCOMPARE(rows[3], (QStringList{kOther, "2026-12-17 09:00:00", "", "4821", awkward, ""}));
    // Every field quoted: the line of the awkward one starts with a quote.
    QVERIFY(bytes.contains("\r\n\"" + kOther.toUtf8() + "\",\""));
    // One number's, searched: what the window shows.
    record.exportCsv({kNumber, QStringLiteral("place")}, file, nullptr, [&](const QString &e) { error = e; });
    recordIdle(record);
    // One message holds the word, so heading and message make 2. The path is that of the first
    // export: its four rows have to be replaced, not added to.
    QCOMPARE(readCsv(contentOf(file)).size(), 2);
    // A folder that is not there: an error, not a success.
    record.exportCsv({}, m_dir->filePath(QStringLiteral("no/such/folder/x.csv")), nullptr,
                     [&](const QString &e) { error = e; });
    recordIdle(record);
    QVERIFY(!error.isEmpty());
}

void RecordTest::damagedFileIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    // 27 bytes 200 times over give 5400, more than the header of a SQLite file, and they do not
    // begin as one does.
    QTest::newRow("not a database") << QByteArray("<html>not a database</html>").repeated(200);
    // The first pages of a real database, the rest cut away.
    QTest::newRow("cut short") << QByteArray("cut");
}

void RecordTest::damagedFileIsSetAside()
{
    QFETCH(QByteArray, content);
    // The word cut is a marker from the data row, replaced below by half of a real record.
    if (content == "cut") {
        {
            // The inner block ends the record before its file is read, so the connection is closed
            // and the content is complete.
            MessageRecord full(path());
            QList<MessageEntry> list;
            for (int i = 0; i < 400; ++i)
                list << entry(QStringLiteral("2026-12-17 10:00:%1").arg(i % 60),
                              QString(200, QChar('a' + i % 26)) + QString::number(i));
            full.keep(kNumber, keptOf(kNumber, list));
            recordIdle(full);
        }
        content = contentOf(path());
        // Makes sure that half the file is still at least 4096 bytes: the header has to survive,
        // so that the file looks like a database and the damage shows further in.
        QVERIFY(content.size() > 8192);
        content.truncate(content.size() / 2);
        // A write-ahead log left beside the file could give SQLite back the pages cut away.
        QFile::remove(path() + QStringLiteral("-wal"));
        QFile::remove(path() + QStringLiteral("-shm"));
    }
    writeFile(path(), content);
    const QString savedPath = m_dir->filePath(QStringLiteral("saved-numbers.json"));
    writeFile(savedPath, "{\"format\":1,\"numbers\":[]}");
    // The saved numbers lie in the same folder; setting the record aside must not change a byte of
    // them.
    const QByteArray savedBefore = contentOf(savedPath);

    MessageRecord record(path());
    // Attached after the constructor, so the change has to be told later, once the event loop
    // runs.
    QSignalSpy stateChanged(&record, &MessageRecord::stateChanged);
    recordIdle(record);
    QVERIFY(!stateChanged.isEmpty());
    QVERIFY(record.state().open);
    // Copied now because the state drops it after the next write, as checked at the end.
    const QString aside = record.state().setAside;
    QVERIFY2(QFileInfo(aside).fileName().startsWith(QStringLiteral("messages.damaged-")), qPrintable(aside));
    QVERIFY(aside.endsWith(QStringLiteral(".sqlite")));
    // The damaged file is moved as it was, byte for byte, so whatever can be rescued from it is
    // still there.
    QCOMPARE(contentOf(aside), content);
    QVERIFY(!record.state().damagedBecause.isEmpty());
    QCOMPARE(contentOf(savedPath), savedBefore);
    // A new record works, and the box is not asked for again.
    record.keep(kNumber, keptOf(kNumber, page({{"2026-12-17 10:00:00", "a"}})));
    recordIdle(record);
    QCOMPARE(record.count(kNumber), 1);
    QCOMPARE(record.state().setAside, QString());
    QCOMPARE(record.state().writeFailure, QString());
}

void RecordTest::laterVersionIsNotWrittenOver()
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
    // The version set here has to stay above MessageRecord::kVersion, so raise it when that one
    // reaches it. The extra column stands for something a later version added, and there is no
    // table of takes.
    QCOMPARE(sqlite3_exec(db,
                          "CREATE TABLE messages(id INTEGER PRIMARY KEY, number TEXT, time TEXT, at TEXT, digest "
                          "INTEGER, text TEXT, service TEXT, code TEXT, on_page INTEGER, kept_at TEXT, future TEXT);"
                          "INSERT INTO messages VALUES(1, '+8613800000001', 't', '2026-12-17 10:00:00', 0, 'kept "
                          "by a later version', '', '', 1, '', 'x');"
                          "PRAGMA user_version=3;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    // Compared at the end: opening, reading and the refused writes together must leave the file
    // unchanged.
    const QByteArray before = contentOf(path());

    MessageRecord record(path());
    record.keep(kNumber, keptOf(kNumber, page({{"2026-12-17 11:00:00", "new"}})));
    recordIdle(record);
    QVERIFY(!record.state().readOnlyBecause.isEmpty());
    QVERIFY(!record.state().writeFailure.isEmpty());
    // The page that could not be written is held and counted.
    QCOMPARE(record.state().unwritten, 1);
    // Read as it is, and left as it was.
    record.keepTake(takeOf(kNumber, TakeOutcome::Refused, 0));
    recordIdle(record);
    // The file has no takes, and the one just refused is not shown as if it had been kept.
    QCOMPARE(takesNow(record), QList<KeptTake>());
    QCOMPARE(textsOf(fetchAll(record, {})), QStringList{"kept by a later version"});
    QCOMPARE(contentOf(path()), before);
}

// The same number listed by two sites is two numbers: the same message on
// each is kept once for each; a file of the version before reads as the
// built-in site's and is marked with this version.
void RecordTest::sameNumberOfTwoSites()
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
    // Writes a file that holds a version number and no tables, so the record has to create them as
    // well as raise the version.
    QCOMPARE(sqlite3_exec(db, "PRAGMA user_version=1;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The part after the @ names the site; the whole string is the key under which messages are
    // kept and counted.
    const QString other = kNumber + QStringLiteral("@table");
    {
        MessageRecord record(path());
        record.keep(kNumber, keptOf(kNumber, page({{"2026-12-17 10:00:00", "code 1234"}})));
        record.keep(other, keptOf(other, page({{"2026-12-17 10:00:00", "code 1234"}})));
        // Given twice, so that a repeat is noticed within a site while the same message of the
        // other site stays apart.
        record.keep(other, keptOf(other, page({{"2026-12-17 10:00:00", "code 1234"}})));
        recordIdle(record);
        QCOMPARE(record.state().writeFailure, QString());
        QCOMPARE(record.count(kNumber), 1);
        QCOMPARE(record.count(other), 1);
        QCOMPARE(fetchAll(record, {kNumber, {}}).size(), 1);
        QCOMPARE(fetchAll(record, {other, {}}).size(), 1);
    }
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt *version = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(version), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(version, 0), MessageRecord::kVersion);
    // A connection with an unfinished statement refuses to close, so the statement has to go
    // first.
    sqlite3_finalize(version);
    sqlite3_close(db);
}

// Another copy holds the file past the wait: the page stays in memory, the
// failure is told, and the next read writes both.
void RecordTest::lockedWriteIsHeldAndWrittenLater()
{
    MessageRecord record(path(), 200);
    // Lets the file be created and opened before it is locked; otherwise the opening would fail
    // and not the write this test is about.
    recordIdle(record);
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    record.keep(kNumber, keptOf(kNumber, page({{"2026-12-17 10:00:00", "first"}})));
    recordIdle(record);
    QVERIFY(!record.state().writeFailure.isEmpty());
    QCOMPARE(record.state().unwritten, 1);

    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // A page of another number is enough to bring the held one along, after which the failure is
    // cleared and nothing is left waiting.
    record.keep(kOther, keptOf(kOther, page({{"2026-12-17 10:05:00", "second"}})));
    recordIdle(record);
    QCOMPARE(record.state().writeFailure, QString());
    QCOMPARE(record.state().unwritten, 0);
    QCOMPARE(textsOf(fetchAll(record, {})), (QStringList{"second", "first"}));
    QCOMPARE(record.count(kNumber), 1);
}

// A copy killed while it writes page after page: the file opens, with every
// page it had written.
void RecordTest::killedDuringWrites()
{
    QProcess driver;
    // The test counts on the driver going on until it is killed: it needs 40 pages told as written
    // before the kill.
    driver.start(driverPath(), {path(), kNumber, QStringLiteral("0"), QStringLiteral("takes")});
    int written = 0;
    // Ends at 40 pages or when the driver says nothing for the whole wait. The number is what
    // follows the first space of a line, so a line of a word and 17 gives 17, and the last line
    // read counts.
    while (written < 40 && driver.waitForReadyRead(kStoreWaitMs))
        while (driver.canReadLine())
            written = QString::fromUtf8(driver.readLine()).section(QLatin1Char(' '), 1).trimmed().toInt();
    QVERIFY(written >= 40);
    // Ends the process without letting it finish its write or close the file. The wait after it
    // makes sure it is gone before the file is opened.
    driver.kill();
    driver.waitForFinished();

    MessageRecord record(path());
    recordIdle(record);
    QCOMPARE(record.state().setAside, QString());
    QVERIFY(record.state().open);
    // At least, not exactly: more pages may have been written after the last line read. With 40
    // told, 800 messages have to be there.
    QVERIFY2(countNow(record, {}) >= written * 20, qPrintable(QString::number(countNow(record, {}))));
    // A remainder would mean part of a page was kept: the 20 messages of a page have to go in
    // together or not at all.
    QCOMPARE(countNow(record, {}) % 20, 0);
    // A take a page: each ended before its page was told written.
    QVERIFY(takesNow(record).size() >= written);
}

// The program's own folder: %APPDATA%\temp-numbers on Windows.
void RecordTest::keptInTheDataFolder()
{
    // The data folder's path ends in the application name, so it has to be set before the path is
    // asked for.
    QCoreApplication::setApplicationName(QStringLiteral("temp-numbers"));
    const QString folder = QFileInfo(MessageRecord::pathBeside(SavedNumbers::defaultPath())).absolutePath();
#ifdef Q_OS_WIN
    // APPDATA uses backslashes and Qt's paths forward slashes; both sides need the same form to be
    // compared, and the same case, as Windows does not tell cases apart.
    const QString appData = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    QVERIFY(!appData.isEmpty());
    QCOMPARE(folder.toLower(), (appData + QStringLiteral("/temp-numbers")).toLower());
    // Kept there, and taken away again: the prefix is the tests' own.
    const QString number = QStringLiteral("+1555%1").arg(QCoreApplication::applicationPid());
    {
        MessageRecord record(MessageRecord::pathBeside(SavedNumbers::defaultPath()));
        record.keep(number, keptOf(number, page({{"2026-12-17 10:00:00", "kept in APPDATA"}})));
        recordIdle(record);
        QCOMPARE(record.count(number), 1);
        record.forget(number);
        recordIdle(record);
    }
    QVERIFY(QFile::exists(appData + QStringLiteral("/temp-numbers/messages.sqlite")));
#else
    QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
#endif
    QCOMPARE(QFileInfo(MessageRecord::pathBeside(SavedNumbers::defaultPath())).fileName(),
             QStringLiteral("messages.sqlite"));
}

// Every outcome, read back after a restart as written, oldest first, beside
// the messages and apart from them: forgetting a number keeps its takes.
void RecordTest::takesKeptAcrossARestart()
{
    // The minutes rise from 1 to 4 so that the list is already in the order in which takes are
    // read back.
    const QList<KeptTake> takes{takeOf(kNumber, TakeOutcome::Refused, 1), takeOf(kOther, TakeOutcome::CodeCame, 2),
                                takeOf(kNumber, TakeOutcome::GaveUp, 3), takeOf(kOther, TakeOutcome::OtherCode, 4)};
    {
        MessageRecord record(path());
        for (const KeptTake &take : takes)
            record.keepTake(take);
        record.keep(kNumber, keptOf(kNumber, page({{"2026-12-18 10:00:00", "a message"}})));
        // The takes include two of this number, so the comparison after the restart would come up
        // short if forgetting reached them.
        record.forget(kNumber);
        recordIdle(record);
        QCOMPARE(record.state().writeFailure, QString());
    }
    // The first record has gone with its block, so what this one gives comes from the file.
    MessageRecord record(path());
    QCOMPARE(takesNow(record), takes);
    QCOMPARE(countNow(record, {}), 0);
}

// Another copy holds the file: the take is held, the failure told, and the
// next write, of a page or a take, writes it.
void RecordTest::takeHeldWhileLocked()
{
    MessageRecord record(path(), 200);
    // As with a held page, the file has to be open before the lock is taken, so that the write is
    // what fails.
    recordIdle(record);
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    record.keepTake(takeOf(kNumber, TakeOutcome::Refused, 1));
    recordIdle(record);
    QVERIFY(!record.state().writeFailure.isEmpty());

    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // A page, not a take, is written next: it has to bring the held take along.
    record.keep(kNumber, keptOf(kNumber, page({{"2026-12-18 10:00:00", "a page"}})));
    recordIdle(record);
    QCOMPARE(takesNow(record), QList<KeptTake>{takeOf(kNumber, TakeOutcome::Refused, 1)});
    // The other case: a take written after the held one comes behind it, and the held one is not
    // written a second time.
    record.keepTake(takeOf(kOther, TakeOutcome::CodeCame, 2));
    recordIdle(record);
    QCOMPARE(record.state().writeFailure, QString());
    QCOMPARE(takesNow(record),
             (QList<KeptTake>{takeOf(kNumber, TakeOutcome::Refused, 1), takeOf(kOther, TakeOutcome::CodeCame, 2)}));
}

// No window is needed, but a QCoreApplication is: the event loop, the program's folder and its
// process id come from it. The moc file is included below because the class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(RecordTest)
#include "tst_record.moc"
