// The program's rules, tested against the core library alone: no window,
// no site.
#include "countries.h"
#include "pickerrows.h"
#include "readdiff.h"
#include "readersession.h"
#include "savedrows.h"
#include "settingsfile.h"
#include "siteclock.h"
#include "sitetime.h"
#include "takeflow.h"
#include "takehistory.h"
#include "wakewatch.h"
#include "watchnews.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <tuple>

using ChoiceRow = std::tuple<QString, QList<QPair<QString, QString>>, QString, bool>;
// QTest columns and QFETCH carry values by their metatype, so the types used as columns are
// declared here. The alias ChoiceRow is needed for this: the commas inside the tuple's own
// template arguments would be taken by the macro as separate arguments.
Q_DECLARE_METATYPE(QList<ChoiceRow>)
Q_DECLARE_METATYPE(MessageMark)
Q_DECLARE_METATYPE(WatchNews)
Q_DECLARE_METATYPE(QList<MessageEntry>)

class RulesTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared here. A slot whose name ends in _data is not
    // run as a test of its own: it fills the table for the slot of the same name, which then runs
    // once for each row. Renaming one of a pair without the other leaves the test with no rows to
    // fetch.
    void countryKeys_data();
    void countryKeys();
    // What the picker shows of a number, its order and its choice.
    void ages_data();
    void ages();
    void spans_data();
    void spans();
    void rowViews_data();
    void rowViews();
    void order();
    void bestChoice_data();
    void bestChoice();
    // What the watch counts as new, and its alert's line.
    void newSince_data();
    void newSince();
    void alertLine_data();
    void alertLine();
    // What a reader's refresh brought, and where its rows go.
    void readDiff_data();
    void readDiff();
    // The site's clock, as every age shown reads it.
    void siteClockAges_data();
    void siteClockAges();
    void siteClockLearnsTheBestBound();
    void untilAViewChanges_data();
    void untilAViewChanges();
    // "用这个号码": the wait for the service's code.
    void takeFindsTheCode_data();
    void takeFindsTheCode();
    void takeWaitCountsReadingTime();
    void takeAnother();
    void takeOutcomes_data();
    void takeOutcomes();
    void takeFacts_data();
    void takeFacts();
    void takesAsTheUserReadsThem_data();
    void takesAsTheUserReadsThem();
    void choiceWithTakes_data();
    void choiceWithTakes();
    // The watch: waking up, and the line that says what holds it up.
    void wakeSeen_data();
    void wakeSeen();
    void watchStateLine_data();
    void watchStateLine();
    // The saved numbers' list: its order, each row's watch columns, the note's service.
    void savedOrder_data();
    void savedOrder();
    void savedRowView_data();
    void savedRowView();
    void serviceOfNote_data();
    void serviceOfNote();
    // settings.ini: what reads as a settings file, and that nothing else is written over.
    void settingsFile_data();
    void settingsFile();
};

namespace {

// A message that names its service and holds a code, used where a test needs one that counts as
// Telegram's: 482913 is the code the alert line shows, and the message is an old or a wanted one
// in the tests of takes and of view changes.
const QString kCodeMessage = QStringLiteral("【Telegram】Telegram code 482913. Do not give it to anyone.");

} // namespace

// The rows stand on both sides of each change of unit, where an off-by-one would show. Ages are
// rounded down: 3599 s is 59 min 59 s and reads as 59 minutes, 86399 s is a second short of a day
// and reads as 23 hours.
void RulesTest::ages_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("now") << qint64(0) << "刚刚";
    QTest::newRow("59 s") << qint64(59) << "刚刚";
    QTest::newRow("a minute") << qint64(60) << "1 分钟前";
    QTest::newRow("59 minutes") << qint64(3599) << "59 分钟前";
    QTest::newRow("an hour") << qint64(3600) << "1 小时前";
    QTest::newRow("23 hours") << qint64(86399) << "23 小时前";
    QTest::newRow("a day") << qint64(86400) << "1 天前";
    QTest::newRow("ten days") << qint64(864000) << "10 天前";
}

void RulesTest::ages()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(ageText(seconds), text);
}

// The first two rows take their seconds from the program's own constants, so changing how long a
// take waits or how long a number counts as alive fails here until the expected words are changed
// too. A span that is not whole hours stays in minutes: 5400 s is an hour and a half, told as 90
// minutes.
void RulesTest::spans_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("the code's wait") << qint64(TakeFlow::kTryAnotherMs / 1000) << "3 分钟";
    QTest::newRow("alive") << qint64(kAliveS) << "一小时";
    QTest::newRow("hours") << qint64(7200) << "2 小时";
    QTest::newRow("not whole hours") << qint64(5400) << "90 分钟";
}

void RulesTest::spans()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(spanText(seconds), text);
}

// The site writes Beijing time; the user is in UTC: noon UTC is 20:00 there.
static const QDateTime kNowUtc(QDate(2026, 12, 15), QTime(12, 0, 0), Qt::UTC);

// Makes a row as it stands after its page was read, from pairs of text and site time, newest
// first. An empty list still gives a row that was read, shown as having no messages; a plain
// PickerRow() is one not read yet. Tests that need the second must not come through here.
static PickerRow readRow(const QList<QPair<QString, QString>> &messages)
{
    QList<MessageEntry> page;
    for (const auto &m : messages)
        page << messageAt(m.first, m.second);
    PickerRow row;
    row.read(page);
    return row;
}

// Each row pairs a picker row and a zone offset with all that its view should say. An empty
// lastDay means the count is not known, while "0" means it was counted and nothing was found; the
// two must stay apart.
void RulesTest::rowViews_data()
{
    QTest::addColumn<PickerRow>("row");
    QTest::addColumn<int>("offset"); // minutes; INT_MIN: unknown
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("lastDay");
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<QString>("why");
    QTest::addColumn<bool>("used");

    PickerRow checking;
    PickerRow failed;
    failed.state = PickerRow::State::Failed;
    failed.failure = QStringLiteral("HTTP 500 Internal Server Error");
    // At the site it is 20:00 on the 15th, so the last day starts at 20:00 on the 14th. The first
    // three messages are inside it and Google's, 35 hours old, is not: the count is 3. Telegram
    // wrote twice but is listed once, and services come in the order of their newest message.
    const PickerRow busy = readRow({{"[Telegram] Login code: 52917.", "2026-12-15 19:00:00"},
                                    {"【抖音】验证码 578585", "2026-12-15 17:30:00"},
                                    {"Your Telegram code is 11111", "2026-12-15 10:00:00"},
                                    {"G-123456 is your Google verification code.", "2026-12-14 09:00:00"}});

    QTest::newRow("not read yet") << checking << 480 << ""
                                  << "检查中"
                                  << "" << QStringList() << "" << false;
    QTest::newRow("failed, with its reason") << failed << 480 << ""
                                             << "读取失败"
                                             << "" << QStringList() << "HTTP 500 Internal Server Error" << false;
    QTest::newRow("no messages") << readRow({}) << 480 << ""
                                 << "无短信"
                                 << "0" << QStringList() << "" << false;
    // The site's 19:00 is an hour before its 20:00, whatever the user's zone.
    QTest::newRow("ages in the site's zone") << busy << 480 << ""
                                             << "1 小时前"
                                             << "3" << QStringList{"Telegram", "抖音"} << "" << false;
    // The wanted service is given in small letters and told in its known spelling. Its newest
    // message decides the age in the reason: 19:00, one hour ago, and not the one of 10:00.
    QTest::newRow("wanted: used, with who and when")
        << busy << 480 << "telegram"
        << "1 小时前"
        << "3" << QStringList{"Telegram", "抖音"} << "Telegram 1 小时前发过短信" << true;
    // Google's message is 35 hours old, so it neither marks the number as used nor gives a reason.
    // Use by the wanted service counts within the last day.
    QTest::newRow("wanted only before the last day") << busy << 480 << "google"
                                                     << "1 小时前"
                                                     << "3" << QStringList{"Telegram", "抖音"} << "" << false;
    // Without the offset no message can be placed in time, so the count and the services are left
    // empty along with the age, though the row itself was read.
    QTest::newRow("zone unknown: no age") << busy << INT_MIN << ""
                                          << "时间未知"
                                          << "" << QStringList() << "" << false;
    // Here the zone is known and the message's own time is what cannot be read. The message is
    // then left out of the last day, which gives a count of "0" and not an empty one as with an
    // unknown zone.
    QTest::newRow("unreadable time: no age") << readRow({{"验证码 1234", "3 分钟前"}}) << 480 << ""
                                             << "时间未知"
                                             << "0" << QStringList() << "" << false;
    // 40 seconds ahead of 20:00:00 gives a negative age. It is shown as just now and still counts
    // in the last day, since the two clocks may differ a little.
    QTest::newRow("a time ahead of the clock is now") << readRow({{"验证码 1234", "2026-12-15 20:00:40"}}) << 480 << ""
                                                      << "刚刚"
                                                      << "1" << QStringList() << "" << false;
}

void RulesTest::rowViews()
{
    QFETCH(PickerRow, row);
    QFETCH(int, offset);
    QFETCH(QString, wanted);
    QFETCH(QString, latest);
    QFETCH(QString, lastDay);
    QFETCH(QStringList, services);
    QFETCH(QString, why);
    QFETCH(bool, used);
    // A column of int cannot hold "no offset", so INT_MIN stands for it in the table and is turned
    // into an empty optional here. Passing it on as a number would make it an offset like any
    // other.
    const PickerView view = viewOf(row, kNowUtc, offset == INT_MIN ? std::nullopt : std::make_optional(offset), wanted);
    QCOMPARE(view.latest, latest);
    QCOMPARE(lastDayText(view), lastDay);
    QCOMPARE(view.services, services);
    QCOMPARE(view.why, why);
    QCOMPARE(view.usedByWanted, used);
}

void RulesTest::order()
{
    // Alive, newest first; then without messages; then not read; then failed;
    // and whatever the wanted service used after all of them.
    PickerRow failed;
    failed.state = PickerRow::State::Failed;
    // The rows start far from the order wanted, so a comparison that does nothing cannot pass.
    // "used" has the newest message of all, a minute old, and must still end last, because that
    // message is Telegram's and Telegram is the wanted service.
    const QList<QPair<QString, PickerRow>> rows{
        {"failed", failed},
        {"used", readRow({{"Your Telegram code is 1", "2026-12-15 19:59:00"}})},
        {"empty", readRow({})},
        {"old", readRow({{"验证码 1234", "2026-12-10 10:00:00"}})},
        {"checking", PickerRow()},
        {"new", readRow({{"验证码 5678", "2026-12-15 19:50:00"}})},
        {"unknown time", readRow({{"验证码 5678", "昨天"}})},
    };
    QList<QPair<QString, PickerView>> views;
    for (const auto &r : rows)
        views << qMakePair(r.first, viewOf(r.second, kNowUtc, 480, QStringLiteral("telegram")));
    // A stable sort leaves rows that shownBefore() holds equal as they stood, so the result does
    // not depend on the sort's inner workings. The name travels beside its view to tell afterwards
    // which row went where.
    std::stable_sort(views.begin(), views.end(),
                     [](const auto &a, const auto &b) { return shownBefore(a.second, b.second); });
    QStringList names;
    for (const auto &v : views)
        names << v.first;
    QCOMPARE(names, (QStringList{"new", "old", "unknown time", "empty", "checking", "failed", "used"}));
}

void RulesTest::bestChoice_data()
{
    // name, its messages (text, site time), country, tried
    using Row = ChoiceRow;
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("chosen");
    // With now at 20:00, this number has two messages in the last day, the newest 10 minutes old.
    // The others below have one each: 50 minutes old, 20 minutes old, 90 minutes old and so past
    // the hour of being alive, and a Telegram one a minute old.
    const QList<QPair<QString, QString>> twoToday{{"验证码 1111", "2026-12-15 19:50:00"},
                                                  {"验证码 2222", "2026-12-15 15:00:00"}};
    const QList<QPair<QString, QString>> oneOlder{{"验证码 3333", "2026-12-15 19:10:00"}};
    const QList<QPair<QString, QString>> oneNewer{{"验证码 4444", "2026-12-15 19:40:00"}};
    const QList<QPair<QString, QString>> dead{{"验证码 5555", "2026-12-15 18:30:00"}};
    const QList<QPair<QString, QString>> used{{"Your Telegram code is 6666", "2026-12-15 19:59:00"}};
    // "two" has the newer message, 10 minutes against 50, yet "one" is chosen with one message
    // against two. The count of the day is weighed before the age of the newest; only on an equal
    // count does the age decide, as in the next row.
    QTest::newRow("fewest messages of the day first")
        << QList<Row>{{"two", twoToday, "英国", false}, {"one", oneOlder, "英国", false}} << ""
        << "one";
    QTest::newRow("as many: the newest message first")
        << QList<Row>{{"older", oneOlder, "英国", false}, {"newer", oneNewer, "美国", false}} << ""
        << "newer";
    QTest::newRow("silent for over an hour, or used by the service: none")
        << QList<Row>{{"dead", dead, "英国", false}, {"used", used, "英国", false}} << ""
        << "";
    // Without a country "newer" would win by its count of one. The chosen country is a filter and
    // not a preference: numbers of other countries are passed over even when they are better.
    QTest::newRow("only the chosen country")
        << QList<Row>{{"newer", oneNewer, "美国", false}, {"two", twoToday, "英国", false}} << "英国"
        << "two";
    QTest::newRow("a tried one is not offered again")
        << QList<Row>{{"newer", oneNewer, "美国", true}, {"two", twoToday, "英国", false}} << ""
        << "two";
    QTest::newRow("nothing read yet, or empty: none")
        << QList<Row>{{"checking", {}, "英国", false}, {"empty", {}, "英国", false}} << ""
        << "";
}

void RulesTest::bestChoice()
{
    using Row = ChoiceRow;
    QFETCH(QList<Row>, rows);
    QFETCH(QString, country);
    QFETCH(QString, chosen);
    QVector<PickerChoice> choices;
    for (const Row &r : rows) {
        // The first of "checking" stays unread.
        const PickerRow row = std::get<0>(r) == QLatin1String("checking") ? PickerRow() : readRow(std::get<1>(r));
        // Choices are pushed in the order of the table, one for each row, because the index that
        // comes back is used below to look up the name in rows. Skipping a row here would shift
        // the names.
        choices.push_back({viewOf(row, kNowUtc, 480, QStringLiteral("telegram")), std::get<2>(r), std::get<3>(r)});
    }
    // The leading :: is needed: inside this class the plain name finds the test slot, which hides
    // the free function under test. A negative result means that no number fits, and is compared
    // as an empty name so that it is never used as an index.
    const int best = ::bestChoice(choices, country);
    QCOMPARE(best < 0 ? QString() : std::get<0>(rows[best]), chosen);
}

// Pages are newest first: a at 10:03, b at 10:02, c at 10:01. sameTime shares its minute with c
// and differs in text, to tell whether messages are matched by their text as well as by their
// time.
void RulesTest::newSince_data()
{
    QTest::addColumn<QList<MessageEntry>>("page");
    QTest::addColumn<MessageMark>("mark");
    QTest::addColumn<int>("fresh");
    const MessageEntry a = messageAt(QStringLiteral("验证码 111111"), QStringLiteral("2026-12-15 10:03:00"));
    const MessageEntry b = messageAt(QStringLiteral("验证码 222222"), QStringLiteral("2026-12-15 10:02:00"));
    const MessageEntry c = messageAt(QStringLiteral("验证码 333333"), QStringLiteral("2026-12-15 10:01:00"));
    const MessageEntry sameTime = messageAt(QStringLiteral("另一条"), QStringLiteral("2026-12-15 10:01:00"));
    const QList<MessageEntry> page{a, b, c};
    // A mark that was never set and a mark of an empty page are different things. The first means
    // there is nothing to compare with, so nothing is new; the second, two rows down, means the
    // page was seen empty, so all three messages on it are new.
    QTest::newRow("nothing marked: first read") << page << MessageMark{} << 0;
    QTest::newRow("newest seen") << page << markOf({a, b, c}) << 0;
    QTest::newRow("two above the seen one") << page << markOf({c}) << 2;
    QTest::newRow("the page was empty") << page << markOf({}) << 3;
    // The marked message has left the page, so its place cannot be used and its time is compared
    // instead: a and b are both later than 10:01, which makes 2.
    QTest::newRow("seen one gone from the page: later ones") << QList<MessageEntry>{a, b} << markOf({sameTime}) << 2;
    // The seen message is still on the page, so what stands above it counts, whatever the times
    // say. Comparing times alone would give 0 here, as both are of 10:01.
    QTest::newRow("same time, another text, seen one on the page")
        << QList<MessageEntry>{sameTime, c} << markOf({c}) << 1;
    // Neither way is open: the marked message is not on the page and its time does not read as a
    // date. The answer is then 0 and not the whole page, so that an unreadable mark does not raise
    // three alerts for old messages.
    QTest::newRow("seen one gone, its time unreadable")
        << page << MessageMark{true, QStringLiteral("昨天"), QStringLiteral("00")} << 0;
    QTest::newRow("page emptied since") << QList<MessageEntry>{} << markOf({a}) << 0;
}

void RulesTest::newSince()
{
    QFETCH(QList<MessageEntry>, page);
    QFETCH(MessageMark, mark);
    QFETCH(int, fresh);
    QCOMPARE(::newSince(page, mark), fresh);
}

// The fields of the news are the number, the service, the code and the text, in that order. An
// empty service drops out together with its separator, and the text is shown only where there is
// no code.
void RulesTest::alertLine_data()
{
    QTest::addColumn<WatchNews>("news");
    QTest::addColumn<QString>("line");
    const QString n = QStringLiteral("+447700900123");
    QTest::newRow("service and code") << WatchNews{n, "Telegram", "482913", kCodeMessage}
                                      << "+447700900123 · Telegram · 验证码 482913";
    QTest::newRow("code, no service") << WatchNews{n, "", "5521", "Your code is 5521"} << "+447700900123 · 验证码 5521";
    // The line break turns into a space so that the alert keeps to one line. The tags stay as the
    // characters they are: the line is plain text and nothing in it is taken out or escaped.
    QTest::newRow("no code: the text, one plain line")
        << WatchNews{n, "Uber", "", "<b>Your ride</b>\nis here"} << "+447700900123 · Uber · <b>Your ride</b> is here";
    const QString longText = QString(200, QLatin1Char('x'));
    // The limit of 80 counts the ellipsis: 79 characters of the text are kept and the 80th is the
    // sign that there was more.
    QTest::newRow("no code: a long text cut at 80")
        << WatchNews{n, "", "", longText} << "+447700900123 · " + QString(79, QLatin1Char('x')) + QChar(0x2026);
}

void RulesTest::alertLine()
{
    QFETCH(WatchNews, news);
    QFETCH(QString, line);
    QCOMPARE(::alertLine(news), line);
}

// Reads written as "text@time" each; "-" for no read before.
static QList<MessageEntry> readOf(const QString &messages)
{
    // Messages are split at spaces, so a text in the table cannot hold one. Empty parts are
    // skipped, which makes "" a read that found no messages. The "-" for no earlier read is not
    // known here; readDiff() handles it before calling.
    QList<MessageEntry> out;
    for (const QString &m : messages.split(' ', Qt::SkipEmptyParts))
        out << messageAt(m.section('@', 0, 0), m.section('@', 1));
    return out;
}

// moveTo has one entry for each row of the table as it was: the place its content goes to, or -1
// where the content is dropped or overwritten. Empty rows below the messages count too, and keep
// their own place unless a message comes to need it.
void RulesTest::readDiff_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QStringList>("alreadyNew"); // texts of messages marked before, each at time 1
    QTest::addColumn<QStringList>("arrived");    // texts
    QTest::addColumn<QVector<int>>("moveTo");    // of a 4-row table

    QTest::newRow("first read: nothing new, rows filled")
        << "-"
        << "a@1 b@1" << QStringList() << QStringList() << QVector<int>{-1, -1, 2, 3};
    QTest::newRow("same read again") << "a@1 b@1"
                                     << "a@1 b@1" << QStringList() << QStringList() << QVector<int>{0, 1, 2, 3};
    // a goes from row 0 to 1 and b from row 1 to 2. Row 2 was empty and is now taken by b, so it
    // gets -1, while row 3 is still free and stays at 3.
    QTest::newRow("one on top: rows move down")
        << "a@1 b@1"
        << "c@1 a@1 b@1" << QStringList() << QStringList{"c"} << QVector<int>{1, 2, -1, 3};
    QTest::newRow("same text, new time is new")
        << "a@1"
        << "a@2 a@1" << QStringList() << QStringList{"a"} << QVector<int>{1, -1, 2, 3};
    // With four rows, d would go to row 4, which does not exist, so it gets -1. It is still on the
    // site; it just no longer fits in the table.
    QTest::newRow("bottom pushed out of the table")
        << "a@1 b@1 c@1 d@1"
        << "e@1 a@1 b@1 c@1 d@1" << QStringList() << QStringList{"e"} << QVector<int>{1, 2, 3, -1};
    QTest::newRow("gone from the site") << "a@1 b@1"
                                        << "b@1" << QStringList() << QStringList() << QVector<int>{-1, 0, 2, 3};
    // c was already marked as new by an earlier read, so it is not told as arrived again. The rows
    // still move for it: what is new and where rows go are worked out apart from each other.
    QTest::newRow("marked before and back: not again")
        << "a@1"
        << "c@1 a@1" << QStringList{"c"} << QStringList() << QVector<int>{1, -1, 2, 3};
    // Both copies take up a row, so a moves from 0 to 2 and rows 1 and 2 get -1. Only the list of
    // what arrived drops the second copy, since both have the same key.
    QTest::newRow("twice on one read counts once")
        << "a@1"
        << "c@1 c@1 a@1" << QStringList() << QStringList{"c"} << QVector<int>{2, -1, -1, 3};
    QTest::newRow("empty read empties the table") << "a@1 b@1"
                                                  << "" << QStringList() << QStringList() << QVector<int>{-1, -1, 2, 3};
}

void RulesTest::readDiff()
{
    QFETCH(QString, previous);
    QFETCH(QString, next);
    QFETCH(QStringList, alreadyNew);
    QFETCH(QStringList, arrived);
    QFETCH(QVector<int>, moveTo);
    // The marked messages are given as keys made by messageKey(), with time 1. A message in the
    // table that is to match one must therefore be written with @1; the same text at another time
    // is another message.
    QSet<QString> marked;
    for (const QString &text : alreadyNew)
        marked.insert(messageKey(messageAt(text, QStringLiteral("1"))));
    // No read before and a read that found nothing must not be mixed up: after the first nothing
    // counts as arrived, after the second everything on the page would. The optional keeps them
    // apart.
    const std::optional<QList<MessageEntry>> before
        = previous == QLatin1String("-") ? std::nullopt : std::make_optional(readOf(previous));
    const ReadDiff diff = diffReads(before, readOf(next), marked, 4);
    QStringList arrivedTexts;
    // A key begins with the message's text, followed by the separator character 0x1f. Cutting it
    // there gives back the text, so the table can list plain words. The 4 passed above is the
    // number of table rows and has to match the length of each moveTo.
    for (const QString &key : diff.arrived)
        arrivedTexts << key.section(QChar(0x1f), 0, 0);
    QCOMPARE(arrivedTexts, arrived);
    QCOMPARE(diff.moveTo, moveTo);
}

// Five days before 20:00:00 on the 15th is 20:00:00 on the 10th. The first two rows lie a second
// to each side of it, and show that days are full spans of 24 hours and not changes of date.
void RulesTest::siteClockAges_data()
{
    QTest::addColumn<QString>("message"); // the site's wall clock, UTC+8
    QTest::addColumn<QString>("shown");
    // The machine's clock: 2026-12-15 12:00:00 UTC, 20:00:00 at the site.
    QTest::newRow("5 days and a second") << "2026-12-10 19:59:59"
                                         << "5 天前";
    QTest::newRow("a second short of 5 days") << "2026-12-10 20:00:01"
                                              << "4 天前";
    QTest::newRow("an hour to the second") << "2026-12-15 19:00:00"
                                           << "1 小时前";
    QTest::newRow("ahead of the clock") << "2026-12-15 20:00:30"
                                        << "刚刚";
    QTest::newRow("unreadable") << "yesterday"
                                << "时间未知";
}

void RulesTest::siteClockAges()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    CoreClock time;
    time.setForTests([now] { return now; }, {});
    SiteClock clock(time);
    // The clock has seen no page yet and does not know the site's zone, so even a readable time
    // has no age. Nothing is assumed, neither UTC nor the user's own zone.
    QCOMPARE(clock.ageText(siteWallClock(message)), QStringLiteral("时间未知")); // before any page
    // The message says 19:58 while it is 12:00 UTC, which puts the site at least 478 minutes
    // ahead. Offsets go by quarter hours, so this is taken up to 480, UTC+8. The checks below need
    // this step: without it each age would still be unknown.
    clock.learn(now, {messageAt(QStringLiteral("x"), QStringLiteral("2026-12-15 19:58:00"))});
    QCOMPARE(clock.offset(), std::optional<int>(480));
    QCOMPARE(clock.ageText(siteWallClock(message)), shown);
}

// A message cannot be from the future, so each page tells how far ahead of UTC the site must be at
// the least. The clock keeps the highest such bound it has seen, and announces it only when it
// changes.
void RulesTest::siteClockLearnsTheBestBound()
{
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    SiteClock clock;
    QSignalSpy moved(&clock, &SiteClock::offsetChanged);
    // A quiet page bounds the zone too low; a busy one gives it; neither an
    // empty page nor a lower bound moves it back.
    clock.learn(now, {messageAt(QStringLiteral("x"), QStringLiteral("2026-12-15 16:10:00"))});
    // 16:10 against 12:00 UTC is 250 minutes, taken up to the next quarter hour: 255. This is too
    // low for the real zone, but it is all that this page can show. The next one, at 19:59, gives
    // 479 and so 480.
    QCOMPARE(clock.offset(), std::optional<int>(255));
    clock.learn(now, {messageAt(QStringLiteral("x"), QStringLiteral("2026-12-15 19:59:00"))});
    QCOMPARE(clock.offset(), std::optional<int>(480));
    clock.learn(now, {});
    clock.learn(now, {messageAt(QStringLiteral("x"), QStringLiteral("2026-12-15 15:00:00"))});
    QCOMPARE(clock.offset(), std::optional<int>(480));
    // Four pages were learned from and two changed the offset, 255 and then 480. The empty page
    // and the lower bound must be silent, or all that listens would redraw for nothing.
    QCOMPARE(moved.size(), 2);
}

// The wait is up to the next moment at which anything the row shows would change: the age of the
// newest message, the count of the last day, or the age of the wanted service's message. The
// nearest of them wins.
void RulesTest::untilAViewChanges_data()
{
    // The site's clock reads 2026-12-15 20:00:00 (UTC+8); times newest first.
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<qint64>("seconds"); // -1: never by time alone
    QTest::newRow("half a minute old") << QStringList{"2026-12-15 19:59:30"} << "" << qint64(30);
    // The message is 125 s old and shows as 2 minutes; it becomes 3 minutes at 180 s, which is 55
    // s away.
    QTest::newRow("2 min 5 s: the next minute") << QStringList{"2026-12-15 19:57:55"} << "" << qint64(55);
    QTest::newRow("2 h 10 s: the next hour") << QStringList{"2026-12-15 17:59:50"} << "" << qint64(3590);
    // The newest is 5000 s old and would change at two hours, 2200 s from now. The second is 86390
    // s old and leaves the last day in 10 s, which changes the count first.
    QTest::newRow("an older one leaves the 24 hours first")
        << QStringList{"2026-12-15 18:36:40", "2026-12-14 20:00:10"} << "" << qint64(10);
    // The newest turns from 2 to 3 hours in 1800 s. The second is 20 s short of four hours, but no
    // view shows its age while no service is wanted, so it does not shorten the wait. The next row
    // wants Telegram, whose message this is, and then the 20 s count.
    QTest::newRow("the hour of the newest")
        << QStringList{"2026-12-15 17:30:00", "2026-12-15 16:00:20"} << "" << qint64(1800);
    QTest::newRow("the wanted service's age in the tooltip")
        << QStringList{"2026-12-15 17:30:00", "2026-12-15 16:00:20"} << "telegram" << qint64(20);
    // The age is 432001 s, one second over five days; six days are 518400 s, so 86399 s remain. It
    // has long left the last day, so only the day shown can change.
    QTest::newRow("5 days old: the next day") << QStringList{"2026-12-10 19:59:59"} << "" << qint64(86399);
    QTest::newRow("no time to read") << QStringList{"yesterday"} << "" << qint64(-1);
}

void RulesTest::untilAViewChanges()
{
    QFETCH(QStringList, times);
    QFETCH(QString, wanted);
    QFETCH(qint64, seconds);
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
    QList<MessageEntry> page;
    // The second message is written by Telegram and the others name no service. Rows that want
    // Telegram rely on this place: their second time is the one the tooltip's age is taken from.
    for (int i = 0; i < times.size(); ++i)
        page << messageAt(i == 1 ? kCodeMessage : QStringLiteral("验证码 %1").arg(i), times[i]);
    PickerRow row;
    row.read(page);
    row.state = PickerRow::State::Read;
    const std::optional<qint64> change = secondsUntilChange(row, now, 480, wanted);
    QCOMPARE(change.value_or(-1), seconds);
    // With the zone unknown the row shows no ages, so time alone changes nothing in it and there
    // is no moment to wait for.
    QVERIFY(!secondsUntilChange(row, now, std::nullopt, wanted)); // the zone unknown
    // Just before the change the row shows what it shows now; at it, not.
    if (seconds <= 0)
        return;
    // Checks the promise itself and not just the number: the clock is moved forward and the row is
    // viewed again. A second early nothing may have changed, and at the given second at least one
    // of the three must have. A result too late fails the first comparisons, one too early the
    // last.
    const PickerView before = viewOf(row, now.addSecs(seconds - 1), 480, wanted);
    const PickerView at = viewOf(row, now.addSecs(seconds), 480, wanted);
    const PickerView first = viewOf(row, now, 480, wanted);
    QCOMPARE(before.latest, first.latest);
    QCOMPARE(before.lastDay, first.lastDay);
    QCOMPARE(before.why, first.why);
    QVERIFY(at.latest != first.latest || at.lastDay != first.lastDay || at.why != first.why);
}

namespace {

// A take flow on a saved-numbers file of its own, a number taken for a
// service and its reading open on page.
struct Taking
{
    // Brings a take to the point where a test can start. The number has to be taken before
    // begin(), which refuses any other, and the session follows the flow last, when the wait is
    // already running. Messages in page were there before the reader opened, so their codes do not
    // count.
    explicit Taking(const QString &service, const QList<MessageEntry> &page = {})
        : saved(folder.filePath(QStringLiteral("saved-numbers.json")))
        , flow(saved, time)
        , codes(&flow, &TakeFlow::codeCame)
        , reading(kNumber, page, time)
    {
        // The steady clock returns steadyMs, which tests move by hand, so waits of minutes pass
        // without sleeping. The function holds a pointer to this object, which must therefore stay
        // where it was built.
        time.setForTests({}, [this] { return steadyMs; });
        flow.take(NumberEntry{kNumber, QString(), QStringLiteral("在线"), QStringLiteral("英国")}, service);
        began = flow.begin(kNumber);
        reading.followTake(flow);
    }
    // The number's page read again.
    void read(const QList<MessageEntry> &page) { reading.read(page); }
    // Static, so that tests can name the number as Taking::kNumber, and so that it is there before
    // the members that are built from it.
    static inline const QString kNumber = QStringLiteral("+447000000001");
    // Members are built in the order they are declared and destroyed in reverse, and the order
    // matters. The folder comes first because saved keeps its file in it; saved and time come
    // before flow, which is given both; codes listens to flow; reading is given time and later
    // follows flow.
    QTemporaryDir folder;
    SavedNumbers saved;
    qint64 steadyMs = 0;
    CoreClock time;
    TakeFlow flow;
    QSignalSpy codes;
    bool began = false;
    ReaderSession reading;
};

MessageEntry sms(const QString &text, const QString &time)
{
    return messageAt(text, time);
}

} // namespace

void RulesTest::takeFindsTheCode_data()
{
    QTest::addColumn<QList<MessageEntry>>("first"); // the page as the reader opened
    QTest::addColumn<QList<MessageEntry>>("later"); // the next read, newest first
    QTest::addColumn<QString>("code");
    const MessageEntry old = sms(kCodeMessage, QStringLiteral("2026-12-15 19:00:00"));
    const MessageEntry other
        = sms(QStringLiteral("【抖音】验证码 578585，用于登录"), QStringLiteral("2026-12-15 19:59:00"));
    const MessageEntry bare = sms(QStringLiteral("Your code is 135790"), QStringLiteral("2026-12-15 19:59:10"));
    const MessageEntry notice = sms(QStringLiteral("您的账户已于今日登录"), QStringLiteral("2026-12-15 19:59:20"));
    const MessageEntry mine = sms(QStringLiteral("Telegram code 246802"), QStringLiteral("2026-12-15 19:59:30"));
    QTest::newRow("the service's code that came")
        << QList<MessageEntry>{old} << QList<MessageEntry>{mine, old} << "246802";
    // The same page comes twice, with a Telegram code on it from the start. Taking it would hand
    // the user a code sent to someone else an hour before the number was taken.
    QTest::newRow("one there before it opened is not it") << QList<MessageEntry>{old} << QList<MessageEntry>{old} << "";
    QTest::newRow("another service's code is passed over")
        << QList<MessageEntry>{} << QList<MessageEntry>{mine, other} << "246802";
    QTest::newRow("a code naming no service counts") << QList<MessageEntry>{} << QList<MessageEntry>{bare} << "135790";
    // The page is newest first, so it is gone through from the bottom: 135790 came at 19:59:10,
    // the notice without a code at 19:59:20 and 246802 at 19:59:30. The first usable one wins,
    // although a later one names the service.
    QTest::newRow("the oldest that came goes first")
        << QList<MessageEntry>{} << QList<MessageEntry>{mine, notice, bare} << "135790";
    QTest::newRow("a notice without a code is not one") << QList<MessageEntry>{} << QList<MessageEntry>{notice} << "";
}

void RulesTest::takeFindsTheCode()
{
    QFETCH(QList<MessageEntry>, first);
    QFETCH(QList<MessageEntry>, later);
    QFETCH(QString, code);
    Taking t(QStringLiteral(" telegram "), first); // kept and told in the known spelling
    QVERIFY(t.began);
    // A second reader follows the same flow with another number, and sees the very page that holds
    // the code. The flow must go by the number a read belongs to, so this read leaves the wait as
    // it was.
    ReaderSession another(QStringLiteral("+10000000000"), first, t.time); // another number's page
    another.followTake(t.flow);
    another.read(later);
    QCOMPARE(t.codes.size(), 0);
    t.read(later);
    QCOMPARE(t.flow.code(), code);
    QCOMPARE(t.flow.state(), code.isEmpty() ? TakeFlow::State::Waiting : TakeFlow::State::CodeCame);
    QCOMPARE(t.codes.size(), code.isEmpty() ? 0 : 1);
    if (code.isEmpty())
        return;
    // The second argument of the signal is the service. It was given as " telegram " and comes out
    // trimmed and in its known spelling, the form that is also kept as the note.
    QCOMPARE(t.codes[0][1].toString(), QStringLiteral("Telegram"));
    // Once per wait, and kept with the service as its note.
    t.read(QList<MessageEntry>{sms(QStringLiteral("Telegram code 999999"), "2026-12-15 20:00:00")} + later);
    QCOMPARE(t.codes.size(), 1);
    QCOMPARE(t.flow.code(), code);
    // The number need not be saved by the time the signal is out, so the event loop is run until
    // it is found or the wait gives up. On failure the macro leaves the test, so the line after it
    // does not follow a null pointer.
    QTRY_VERIFY(t.saved.find(Taking::kNumber) != nullptr);
    QCOMPARE(t.saved.find(Taking::kNumber)->note, QStringLiteral("Telegram"));
}

// Two times are kept apart: the count towards the offer of another number, which runs while
// reading works, and the whole time waited, which runs on. Were they one, an outage of the site
// would be held against the number.
void RulesTest::takeWaitCountsReadingTime()
{
    Taking t(QStringLiteral("Telegram"));
    QVERIFY(!t.flow.begin(QStringLiteral("+10000000000"))); // not the number taken
    t.flow.setWaitMs(200);
    // Reads that fail stop the count; it goes on from the start once reading does.
    t.flow.refreshFailed(Taking::kNumber);
    // 400 ms pass, twice the limit, but reading had failed from the start. The next good read
    // starts the count anew at 400, so the state is still waiting.
    t.steadyMs += 400;
    t.read({});
    QCOMPARE(t.flow.state(), TakeFlow::State::Waiting);
    // The count stands at 199 of 200 ms, one short of the limit. The time waited in all is 400 +
    // 199 = 599 ms, with the failed stretch included. One more millisecond reaches the limit, and
    // reaching it is enough.
    t.steadyMs += 199;
    t.read({});
    QCOMPARE(t.flow.state(), TakeFlow::State::Waiting);
    QCOMPARE(t.flow.waitedMs(), 599);
    t.steadyMs += 1;
    t.read({});
    QCOMPARE(t.flow.state(), TakeFlow::State::TooLong);
    // A code after the offer still counts.
    t.read({sms(QStringLiteral("Telegram code 246802"), "2026-12-15 19:59:30")});
    QCOMPARE(t.flow.state(), TakeFlow::State::CodeCame);
    // The reader closed: the wait is over.
    t.flow.end(Taking::kNumber);
    QVERIFY(!t.flow.isWaiting(Taking::kNumber));
}

void RulesTest::takeAnother()
{
    Taking t(QStringLiteral("Telegram"));
    // Without anyone to weigh the numbers there is no other.
    t.flow.another();
    // Having no other number is a state and not an end: the chooser is set only after this, and
    // asking again then works.
    QCOMPARE(t.flow.state(), TakeFlow::State::NoOther);
    const NumberEntry next{QStringLiteral("+447000000002"), QString(), QString(), QStringLiteral("英国")};
    QSet<QString> triedWhenAsked;
    // The chooser is given the service in its known spelling and the numbers already tried for it,
    // and returns nothing when none is left. It holds next and triedWhenAsked by reference, so
    // both must live for as long as the flow may ask.
    t.flow.setChooser([&](const QString &service, const QSet<QString> &tried) -> std::optional<NumberEntry> {
        triedWhenAsked = tried;
        if (service != QStringLiteral("Telegram") || tried.contains(next.手机号))
            return std::nullopt;
        return next;
    });
    QSignalSpy taken(&t.flow, &TakeFlow::taken);
    QSignalSpy replaced(&t.flow, &TakeFlow::replaced);
    t.flow.another();
    // The number in use counts as tried from the moment it was taken, not from when it fails.
    // Without that the chooser could offer the very number the user wants to leave.
    QCOMPARE(triedWhenAsked, QSet<QString>{Taking::kNumber});
    QCOMPARE(taken.size(), 1);
    // taken names the new number and replaced the old one. Mixing them up would make a listener
    // act on the wrong reader.
    QCOMPARE(taken[0][0].toString(), next.手机号);
    QCOMPARE(replaced.size(), 1);
    QCOMPARE(replaced[0][0].toString(), Taking::kNumber);
    // Tried for the service in any case; the old wait ends as its reader
    // closes, and the next begins once its page is shown.
    QCOMPARE(t.flow.tried(QStringLiteral("telegram")), (QSet<QString>{Taking::kNumber, next.手机号}));
    // Tried numbers are kept for each service: one that did not work for Telegram is still open to
    // WhatsApp.
    QVERIFY(t.flow.tried(QStringLiteral("WhatsApp")).isEmpty());
    t.flow.end(Taking::kNumber);
    QVERIFY(t.flow.begin(next.手机号));
    QVERIFY(t.flow.isWaiting(next.手机号));
    QCOMPARE(t.flow.state(), TakeFlow::State::Waiting);
    // Both tried: none left.
    t.flow.another();
    QCOMPARE(t.flow.state(), TakeFlow::State::NoOther);
}

// Each step of a take, and how it is told to have ended: once, but a code
// that comes after all is told too.
void RulesTest::takeOutcomes_data()
{
    // The steps are code (the service's code arrives), other (another service's code), refuse,
    // another and end (the reader closes). told lists the outcomes announced, in their order.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<bool>("another"); // a next number is there to take
    QTest::newRow("the code came; the reader closes") << QStringList{"code", "end"} << QStringList{"code"} << true;
    QTest::newRow("refused, the next taken at once") << QStringList{"refuse", "end"} << QStringList{"refused"} << true;
    // The second refusal and the closing add nothing, since the take was already told as refused.
    // With no other number the wait stays on this one, which is why, in the next row, a late code
    // can still be announced after the refusal.
    QTest::newRow("refused with no other: told all the same")
        << QStringList{"refuse", "refuse", "end"} << QStringList{"refused"} << false;
    QTest::newRow("refused, yet its code came after all")
        << QStringList{"refuse", "code"} << QStringList{"refused", "code"} << false;
    QTest::newRow("another asked for") << QStringList{"another", "end"} << QStringList{"gave-up"} << true;
    // Asking for another number is giving up only if there is one to go to. With none the take is
    // not ended, and the code that follows is its first and only outcome.
    QTest::newRow("another asked for, none there: the wait goes on")
        << QStringList{"another", "code"} << QStringList{"code"} << false;
    QTest::newRow("closed with another service's code only")
        << QStringList{"other", "end"} << QStringList{"other-code"} << true;
    // Once the code is there the take is settled, so a refusal after it is neither told nor
    // followed by a new number, even though another one is available.
    QTest::newRow("no refusal once the code came")
        << QStringList{"code", "refuse", "end"} << QStringList{"code"} << true;
}

void RulesTest::takeOutcomes()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    QFETCH(bool, another);
    Taking t(QStringLiteral("telegram"));
    QVERIFY(t.began);
    const NumberEntry next{QStringLiteral("+447000000002"), QString(), QString(), QStringLiteral("英国")};
    t.flow.setChooser([&](const QString &, const QSet<QString> &tried) -> std::optional<NumberEntry> {
        if (!another || tried.contains(next.手机号))
            return std::nullopt;
        return next;
    });
    QSignalSpy ended(&t.flow, &TakeFlow::ended);
    QSignalSpy replaced(&t.flow, &TakeFlow::replaced);
    QList<MessageEntry> page;
    for (const QString &step : steps) {
        t.steadyMs += 30000;
        if (step == QLatin1String("code") || step == QLatin1String("other")) {
            // Each new message goes on top, as pages are newest first, and takes its second from
            // the size of the page: the first is 19:59:00, the next 19:59:01. Two codes on one
            // page so have different times and do not pass for the same message.
            page.prepend(sms(step == QLatin1String("code") ? QStringLiteral("Telegram code 246802")
                                                           : QStringLiteral("【抖音】验证码 578585，用于登录"),
                             QStringLiteral("2026-12-15 19:59:%1").arg(page.size(), 2, 10, QLatin1Char('0'))));
            t.read(page);
        } else if (step == QLatin1String("refuse")) {
            t.flow.refused();
        } else if (step == QLatin1String("another")) {
            t.flow.another();
        } else {
            t.flow.end(Taking::kNumber);
        }
    }
    QStringList words;
    // The checks hold for each outcome told, also after the flow went on to the next number: the
    // take describes the number that was left, with its service in the known spelling, its country
    // and a start that is not after its end.
    for (const QList<QVariant> &signal : ended) {
        const KeptTake take = signal[0].value<KeptTake>();
        QCOMPARE(take.number, Taking::kNumber);
        QCOMPARE(take.service, QStringLiteral("Telegram"));
        QCOMPARE(take.country, QStringLiteral("英国"));
        QVERIFY(take.started.isValid() && take.started <= take.ended);
        words << outcomeWord(take.outcome);
    }
    QCOMPARE(words, told);
    // A refusal or another asked for takes the next when there is one.
    const bool left = steps.contains(QStringLiteral("refuse")) || steps.contains(QStringLiteral("another"));
    // One replacement is expected if the user left the number, there was another to take, and the
    // code had not come first. startsWith here looks at the first outcome in the list, so "code"
    // followed by a refusal expects none.
    QCOMPARE(replaced.size(), left && another && !told.startsWith(QStringLiteral("code")) ? 1 : 0);
    // When the code is the first step, one step of 30000 ms has passed since the wait began, which
    // the take must report as 30 whole seconds.
    if (told.first() == QLatin1String("code") && steps.first() == QLatin1String("code"))
        QCOMPARE(ended[0][0].value<KeptTake>().waitedS, qint64(30));
}

namespace {

// A take as a table writes it: "number country outcome days-ago [service]".
KeptTake takeFrom(const QString &line)
{
    // The first four fields must be there; the fifth may be missing and is then Telegram. Fields
    // are split at single spaces, so none may contain one. Zero days ago means ended exactly at
    // kNowUtc, and each take started a minute before its end.
    const QStringList f = line.split(QLatin1Char(' '));
    KeptTake take;
    take.number = f[0];
    take.country = f[1];
    outcomeOfWord(f[2], take.outcome);
    take.ended = kNowUtc.addDays(-f[3].toInt());
    take.started = take.ended.addSecs(-60);
    take.service = f.value(4, QStringLiteral("Telegram"));
    return take;
}

void fill(TakeHistory &history, const QStringList &lines)
{
    QList<KeptTake> takes;
    for (const QString &line : lines)
        takes << takeFrom(line);
    history.setKept(takes);
}

} // namespace

// Which numbers were refused and which countries to avoid are worked out by different rules. A
// refusal sticks to its number whatever its age, while a country is avoided for three different
// numbers refused within 30 days, with none of its numbers having worked lately.
void RulesTest::takeFacts_data()
{
    QTest::addColumn<QStringList>("takes");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("brought");
    QTest::addColumn<QString>("status");
    QTest::newRow("a refusal") << QStringList{"A 美国 refused 1"} << QStringList{"A"} << QStringList{} << "";
    // The later take wins: the number was refused two days ago and brought a code yesterday, so it
    // moves from the refused to those that brought one and is not in both.
    QTest::newRow("a code after a refusal: it worked")
        << QStringList{"A 美国 refused 2", "A 美国 code 1"} << QStringList{} << QStringList{"A"} << "";
    QTest::newRow("given up, other codes, other services teach nothing")
        << QStringList{"A 美国 gave-up 1", "B 美国 other-code 1", "C 美国 refused 1 WhatsApp"} << QStringList{}
        << QStringList{} << "";
    QTest::newRow("three refused numbers of a country")
        << QStringList{"A 美国 refused 1", "B 美国 refused 2", "C 美国 refused 3"} << QStringList{"A", "B", "C"}
        << QStringList{} << "Telegram 拒绝过 3 个美国号码，优先其他国家";
    QTest::newRow("one number refused three times counts once")
        << QStringList{"A 美国 refused 1", "A 美国 refused 2", "A 美国 refused 3"} << QStringList{"A"} << QStringList{}
        << "";
    // A was refused 40 days ago and is still listed as refused, but no longer counts for its
    // country. That leaves two numbers, one short of the three that make the country one to avoid.
    QTest::newRow("a refusal over 30 days old does not count")
        << QStringList{"A 美国 refused 40", "B 美国 refused 2", "C 美国 refused 3"} << QStringList{"A", "B", "C"}
        << QStringList{} << "";
    // Three refusals would be enough, but D brought a code five days ago, so the country as a
    // whole is not ruled out. The three numbers themselves stay refused.
    QTest::newRow("a number of the country that worked lately")
        << QStringList{"A 美国 refused 1", "B 美国 refused 2", "C 美国 refused 3", "D 美国 code 5"}
        << QStringList{"A", "B", "C"} << QStringList{"D"} << "";
    QTest::newRow("two countries, the most first")
        << QStringList{"A 美国 refused 1", "B 美国 refused 2", "C 美国 refused 3", "D 英国 refused 1",
                       "E 英国 refused 1", "F 英国 refused 1", "G 英国 refused 1"}
        << QStringList{"A", "B", "C", "D", "E", "F", "G"} << QStringList{}
        << "Telegram 拒绝过 4 个英国号码、3 个美国号码，优先其他国家";
}

void RulesTest::takeFacts()
{
    QFETCH(QStringList, takes);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, brought);
    QFETCH(QString, status);
    // The service as the user types it.
    TakeHistory history;
    fill(history, takes);
    const ServiceFacts facts = history.factsFor(QStringLiteral(" TELEGRAM"), kNowUtc);
    // The facts hold sets, whose order is not fixed, so both lists are sorted before they are
    // compared with the table.
    QStringList r = facts.refused.values();
    QStringList b = facts.brought.values();
    r.sort();
    b.sort();
    QCOMPARE(r, refused);
    QCOMPARE(b, brought);
    QCOMPARE(avoidedText(facts), status);
}

void RulesTest::takesAsTheUserReadsThem_data()
{
    QTest::addColumn<QStringList>("takes");
    QTest::addColumn<QString>("tip");
    QTest::newRow("none") << QStringList{} << "";
    // The takes are given oldest first and come out newest first. Only the one that brought a code
    // tells how long it took: the test sets 90 s, rounded down to 1 minute.
    QTest::newRow("newest first, each outcome")
        << QStringList{"A 美国 refused 3", "A 美国 gave-up 2 WhatsApp", "A 美国 other-code 1 微信", "A 美国 code 0"}
        << "用这个号码注册过：\nTelegram 收到验证码（等了 1 分钟，刚刚）\n微信 只收到其他服务的验证码（1 天前）\n"
           "WhatsApp 没等到验证码（2 天前）\nTelegram 被拒绝（3 天前）";
    // Five of the six are listed, and the one left out is the oldest, of six days ago. The last
    // line gives the number of all takes, not of those left out.
    QTest::newRow("the latest five of more")
        << QStringList{"A 美国 refused 6", "A 美国 refused 5", "A 美国 refused 4",
                       "A 美国 refused 3", "A 美国 refused 2", "A 美国 refused 1"}
        << "用这个号码注册过：\nTelegram 被拒绝（1 天前）\nTelegram 被拒绝（2 天前）\nTelegram 被拒绝（3 天前）\n"
           "Telegram 被拒绝（4 天前）\nTelegram 被拒绝（5 天前）\n……共 6 次";
}

void RulesTest::takesAsTheUserReadsThem()
{
    QFETCH(QStringList, takes);
    QFETCH(QString, tip);
    TakeHistory history;
    fill(history, takes);
    QVector<KeptTake> kept = history.ofNumber(QStringLiteral("A"));
    // A code after 90 s of waiting.
    for (KeptTake &take : kept)
        take.waitedS = 90;
    QCOMPARE(takesTip(kept, kNowUtc), tip);
}

void RulesTest::choiceWithTakes_data()
{
    using Row = ChoiceRow;
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QStringList>("takes");
    QTest::addColumn<QString>("chosen");
    const QList<QPair<QString, QString>> one{{"验证码 3333", "2026-12-15 19:10:00"}};
    const QList<QPair<QString, QString>> two{{"验证码 1111", "2026-12-15 19:50:00"},
                                             {"验证码 2222", "2026-12-15 15:00:00"}};
    const QList<QPair<QString, QString>> dead{{"验证码 5555", "2026-12-15 18:30:00"}};
    // The user's own code, ten minutes ago.
    const QList<QPair<QString, QString>> mine{{"Telegram code 246802", "2026-12-15 19:50:00"}};
    // A would win with one message against two. Its refusal is 100 days old, long past the 30 days
    // that matter for a country, and still rules the number out.
    QTest::newRow("a refused number is never chosen")
        << QList<Row>{{"A", one, "美国", false}, {"B", two, "美国", false}} << QStringList{"A 美国 refused 100"} << "B";
    QTest::newRow("refused by another service: chosen")
        << QList<Row>{{"A", one, "美国", false}, {"B", two, "美国", false}} << QStringList{"A 美国 refused 1 WhatsApp"}
        << "A";
    // B's newest message is from Telegram ten minutes ago, which would normally mark the number as
    // used by the wanted service and drop it. As the user's own take brought that code, it counts
    // for the number instead.
    QTest::newRow("the number that brought the code first, its code in the last day or not")
        << QList<Row>{{"A", one, "美国", false}, {"B", mine, "美国", false}} << QStringList{"B 美国 code 0"} << "B";
    // Having worked before does not make up for silence: B's last message is 90 minutes old, past
    // the hour, so A is chosen although it has no history.
    QTest::newRow("one that brought the code but is silent: not chosen")
        << QList<Row>{{"A", two, "美国", false}, {"B", dead, "美国", false}} << QStringList{"B 美国 code 3"} << "A";
    // X, Y and Z are not on offer themselves; their refusals make the country one to avoid. B is
    // chosen for its country, though A has fewer messages. The next row shows the limit: with no
    // live number elsewhere, the avoided country is used after all.
    QTest::newRow("a country refused three times: another first")
        << QList<Row>{{"A", one, "美国", false}, {"B", two, "英国", false}}
        << QStringList{"X 美国 refused 1", "Y 美国 refused 1", "Z 美国 refused 1"} << "B";
    QTest::newRow("no other country alive: the best it has")
        << QList<Row>{{"A", one, "美国", false}, {"B", dead, "英国", false}}
        << QStringList{"X 美国 refused 1", "Y 美国 refused 1", "Z 美国 refused 1"} << "A";
}

void RulesTest::choiceWithTakes()
{
    using Row = ChoiceRow;
    QFETCH(QList<Row>, rows);
    QFETCH(QStringList, takes);
    QFETCH(QString, chosen);
    TakeHistory history;
    fill(history, takes);
    const ServiceFacts facts = history.factsFor(QStringLiteral("telegram"), kNowUtc);
    QVector<PickerChoice> choices;
    for (const Row &r : rows) {
        PickerView view = viewOf(readRow(std::get<1>(r)), kNowUtc, 480, QStringLiteral("telegram"));
        // The view first knows only what the page shows; this adds what the user's own takes say
        // about the number. It has to come before the push below, because the list gets a copy of
        // the view as it is then.
        markTakes(view, std::get<0>(r), history.ofNumber(std::get<0>(r)), facts, kNowUtc);
        // The country is turned into its key because the avoided countries passed below are
        // compared with it. With the name as written here, 美国, nothing would match and no country
        // would be avoided.
        choices.push_back({view, countryKey(std::get<2>(r)), std::get<3>(r)});
    }
    const int best = ::bestChoice(choices, QString(), facts.avoidedCountries());
    QCOMPARE(best < 0 ? QString() : std::get<0>(rows[best]), chosen);
}

void RulesTest::settingsFile_data()
{
    QTest::addColumn<QByteArray>("bytes"); // the file's; null: no file, "dir": a folder in its place
    QTest::addColumn<bool>("readable");
    QTest::newRow("no file yet") << QByteArray() << true;
    // The doubled backslashes put the \x escapes into the file as QSettings writes them for
    // characters outside ASCII. One line ends in CR LF and the others in LF, so both endings must
    // be taken, even mixed.
    QTest::newRow("as written before") << QByteArray("[picker]\nservice=telegram\ncountry=\\x7f8e\\x56fd\n\n[tray]\n"
                                                     "keepWatching=true\r\ntoldOnce=false\n")
                                       << true;
    // The value holds an equals sign of its own and there are spaces around key and value. The
    // line is a key as long as something stands before the first equals sign.
    QTest::newRow("comments, blank lines, UTF-8 values")
        << QStringLiteral("; mine\n\n[picker]\n  service = 微信=登录 \n").toUtf8() << true;
    // QSettings takes a semicolon as the start of a comment, not a hash sign. It would not keep
    // this line as the comment it was meant to be, so the whole file counts as not readable and is
    // left alone.
    QTest::newRow("a comment Qt does not take") << QByteArray("# mine\n[picker]\nservice=x\n") << false;
    // Only the two bytes of the byte order mark are put in front; the text after them is still
    // UTF-8. The mark by itself must be enough to refuse the file.
    QTest::newRow("UTF-16") << QStringLiteral("[picker]\nservice=x\n").toUtf8().prepend("\xff\xfe") << false;
    static const char controls[] = "[picker]\nservice=\x00\x01\n";
    // The length is given because the array holds a zero byte: built from the pointer alone, the
    // bytes would stop there and the control bytes would be lost. One is taken off for the zero
    // that ends the literal.
    QTest::newRow("control bytes") << QByteArray(controls, sizeof(controls) - 1) << false;
    QTest::newRow("not UTF-8") << QByteArray("[picker]\nservice=caf\xe9\n") << false;
    QTest::newRow("a line that is no key") << QByteArray("[picker]\nservice\n") << false;
    QTest::newRow("a value without a key") << QByteArray("[picker]\n=telegram\n") << false;
    QTest::newRow("a section left open") << QByteArray("[picker\nservice=x\n") << false;
    QTest::newRow("a folder where the file would be") << QByteArray("dir") << false;
}

void RulesTest::settingsFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    // A folder with the file's own name is made, so that the path exists but cannot be opened as a
    // file. Testing for null after this tells "no file" from a file that is there.
    if (bytes == "dir") {
        QVERIFY(QDir().mkpath(path));
    } else if (!bytes.isNull()) {
        QFile file(path);
        // The file is closed at the end of this block, which puts all bytes on disk before
        // SettingsFile looks at the path.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const SettingsFile settings(path);
    QCOMPARE(settings.readable(), readable);
    // Writing must succeed exactly when the file reads as settings, and a missing file does.
    // Reading back with false as the default then shows true only if the value was really stored.
    QCOMPARE(settings.setValue(QStringLiteral("tray/keepWatching"), true), readable);
    QCOMPARE(settings.value(QStringLiteral("tray/keepWatching"), false).toBool(), readable);
    if (readable) {
        // What was there stays beside the new key.
        const QSettings after(path, QSettings::IniFormat);
        if (bytes.contains("service"))
            QVERIFY(after.contains(QStringLiteral("picker/service")));
        QVERIFY(settings.readable()); // and reads as settings still
    } else if (bytes != "dir") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The refused file must be the same to the last byte. The user may have written it by
        // hand, and a failed setValue() must not cost them its content.
        QCOMPARE(file.readAll(), bytes);
    } else {
        QVERIFY(QFileInfo(path).isDir());
    }
}

// Makes a main() with a QCoreApplication and no window system, which is all that the rules need
// and lets the tests run without a display. The event loop is still there for the checks that
// wait.
QTEST_GUILESS_MAIN(RulesTest)
void RulesTest::wakeSeen_data()
{
    // The steady clock stops or lags while the machine sleeps and the wall clock does not, so it
    // is the difference between the two that counts. A timer 20 s late moves both alike and is no
    // wake; a drift of 5 s is let pass.
    QTest::addColumn<qint64>("wallMs");   // how far the wall clock moved between two checks
    QTest::addColumn<qint64>("steadyMs"); // how far the steady one did
    QTest::addColumn<bool>("woke");
    const qint64 minute = 60000;
    QTest::newRow("a minute awake") << minute << minute << false;
    QTest::newRow("a late timer on a loaded machine") << minute + 20000 << minute + 20000 << false;
    QTest::newRow("a small drift") << minute + 5000 << minute << false;
    QTest::newRow("slept an hour") << 61 * minute << minute << true;
    QTest::newRow("clock set forward two hours") << 121 * minute << minute << true;
    // The wall clock moved back 59 minutes while a minute passed, a difference of minus 60. The
    // size of the gap counts and not its sign, so a clock set back is told like a sleep.
    QTest::newRow("clock set back an hour (daylight saving's end)") << -59 * minute << minute << true;
}

void RulesTest::wakeSeen()
{
    QFETCH(qint64, wallMs);
    QFETCH(qint64, steadyMs);
    QFETCH(bool, woke);
    QDateTime wall = QDateTime::fromString(QStringLiteral("2026-12-18T10:00:00"), Qt::ISODate);
    qint64 steady = 1000;
    CoreClock clock;
    // Both functions read the test's own variables by reference, so moving time is a matter of
    // assigning to them. They are declared before the clock and so outlive it.
    clock.setForTests([&] { return wall; }, [&] { return steady; });
    WakeWatch wakes(clock);
    QSignalSpy seen(&wakes, &WakeWatch::woke);
    // Takes the readings that the first check is compared with, so it must come before the clocks
    // are moved. The checks are then called by hand, without waiting for a timer.
    wakes.start();
    wall = wall.addMSecs(wallMs);
    steady += steadyMs;
    wakes.check();
    QCOMPARE(seen.count(), woke ? 1 : 0);
    // Once: the next check, a minute of both, sees nothing more.
    wall = wall.addMSecs(60000);
    steady += 60000;
    wakes.check();
    QCOMPARE(seen.count(), woke ? 1 : 0);
    wakes.stop();
}

// When all is well the line starts with the last read; when something holds the watch up, the
// reason comes first and the last read goes to the end. The status is written as a number because
// the state has three flags and "waiting" is none of them.
void RulesTest::watchStateLine_data()
{
    QTest::addColumn<int>("status"); // 0 waiting, 1 reading, 2 paused, 3 off
    QTest::addColumn<int>("error");  // SiteError of what holds it up
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("site"); // where it failed: empty for the built-in site
    const int none = int(SiteError::None);
    QTest::newRow("waiting") << 0 << none << 0 << "上次读取 12:03 · 下次检查 12:08" << QString();
    QTest::newRow("reading") << 1 << none << 0 << "上次读取 12:03 · 正在检查收藏的号码…" << QString();
    QTest::newRow("off") << 3 << none << 0 << "上次读取 12:03 · 检查已结束" << QString();
    QTest::newRow("network, waiting to retry")
        << 2 << int(SiteError::Connection) << 0 << "无法连接网站（连接失败），12:08 重试 · 上次读取 12:03" << QString();
    // The same kind of hold-up, but with a read under way: the line says that it is retrying now
    // and leaves out the time of the next check, which applies only while paused.
    QTest::newRow("network, retrying") << 1 << int(SiteError::Timeout) << 0
                                       << "无法连接网站（超时），正在重试 · 上次读取 12:03" << QString();
    QTest::newRow("certificate") << 2 << int(SiteError::Certificate) << 0
                                 << "无法连接网站（证书或加密连接失败），12:08 重试 · 上次读取 12:03" << QString();
    // An answer from the site that asks for a pause is not a failed connection, so the wording
    // differs, the HTTP status is shown, and the line says when checking goes on, not when it is
    // retried.
    QTest::newRow("maintenance") << 2 << int(SiteError::Refused) << 503
                                 << "网站要求暂停（HTTP 503），12:08 继续 · 上次读取 12:03" << QString();
    // Trying again does not help when the page has changed its form, so no time is given for a
    // retry. The status 200 is not shown either: the request itself went well.
    QTest::newRow("a changed site") << 0 << int(SiteError::Layout) << 200
                                    << "网站页面已改变，无法读取短信 · 上次读取 12:03" << QString();
    QTest::newRow("another site, network")
        << 2 << int(SiteError::Connection) << 0 << "无法连接网站 表格（连接失败），12:08 重试 · 上次读取 12:03"
        << "表格";
    QTest::newRow("another site, maintenance")
        << 2 << int(SiteError::Refused) << 503 << "网站 表格 要求暂停（HTTP 503），12:08 继续 · 上次读取 12:03"
        << "表格";
    QTest::newRow("another site, changed")
        << 0 << int(SiteError::Layout) << 200 << "网站 表格 的页面已改变，无法读取短信 · 上次读取 12:03"
        << "表格";
}

void RulesTest::watchStateLine()
{
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(int, httpStatus);
    QFETCH(QString, line);
    QFETCH(QString, site);
    WatchState state;
    state.site = site;
    state.reading = status == 1;
    state.paused = status == 2;
    state.off = status == 3;
    // All times in the table follow from this: 120 s before 12:05 is 12:03, the last read, and 180
    // s after it is 12:08, the next check.
    state.now = QDateTime::fromString(QStringLiteral("2026-12-18T12:05:00"), Qt::ISODate);
    state.lastRead = state.now.addSecs(-120);
    state.next = state.now.addSecs(180);
    state.holdUp.error = SiteError(error);
    state.holdUp.status = httpStatus;
    // The reason is set for every row and appears in none of the expected lines: the words shown
    // come from the kind of error, not from this English text.
    state.holdUp.reason = QStringLiteral("Could not connect");
    QCOMPARE(::watchStateLine(state), line);
    // Read on another day, the day is told.
    state.lastRead = state.now.addDays(-1);
    // The time of day stays 12:05, which alone would read as just now, so the date has to stand
    // before it: a day before the 18th is 17 December.
    QVERIFY(::watchStateLine(state).contains(QStringLiteral("12月17日 12:05")));
}

void RulesTest::savedOrder_data()
{
    // Saved in this order (the store keeps the newest first); n: new
    // messages, at: the newest new one's time.
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QList<int>>("newCounts");
    QTest::addColumn<QStringList>("newestNewAt");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("no news: as saved") << QStringList{"a", "b", "c"} << QList<int>{0, 0, 0} << QStringList{"", "", ""}
                                       << QStringList{"a", "b", "c"};
    QTest::newRow("news first") << QStringList{"a", "b", "c"} << QList<int>{0, 0, 2}
                                << QStringList{"", "", "2026-12-17 10:00:00"} << QStringList{"c", "a", "b"};
    // Both a and c have one new message; c's came an hour later and goes first. b has none and
    // follows after both, although it was saved before c.
    QTest::newRow("newest news first") << QStringList{"a", "b", "c"} << QList<int>{1, 0, 1}
                                       << QStringList{"2026-12-17 09:00:00", "", "2026-12-17 10:00:00"}
                                       << QStringList{"c", "a", "b"};
    QTest::newRow("news of equal time keep their order")
        << QStringList{"a", "b", "c"} << QList<int>{1, 1, 0}
        << QStringList{"2026-12-17 09:00:00", "2026-12-17 09:00:00", ""} << QStringList{"a", "b", "c"};
    QTest::newRow("unwatched") << QStringList{"a", "b"} << QList<int>{-1, 3} << QStringList{"", "2026-12-17 09:00:00"}
                               << QStringList{"b", "a"};
}

void RulesTest::savedOrder()
{
    QFETCH(QStringList, saved);
    QFETCH(QList<int>, newCounts);
    QFETCH(QStringList, newestNewAt);
    QFETCH(QStringList, order);
    QList<SavedNumber> numbers;
    QHash<QString, WatchedNumber> watched;
    for (int i = 0; i < saved.size(); ++i) {
        SavedNumber n;
        n.number = saved[i];
        numbers << n;
        // A count of -1 leaves the number out of the hash, so find() returns null for it. The
        // ordering has to cope with that and treat the number like one without news.
        if (newCounts[i] < 0)
            continue;
        WatchedNumber w;
        w.state = WatchedNumber::State::Read;
        w.newCount = newCounts[i];
        w.newestNewAt = siteWallClock(newestNewAt[i]);
        watched.insert(saved[i], w);
    }
    // The pointer leads into the hash and stays valid only while the hash is not changed, which
    // holds here because it is filled before the call below.
    const auto find = [&](const QString &number) -> const WatchedNumber * {
        const auto it = watched.constFind(number);
        return it == watched.constEnd() ? nullptr : &*it;
    };
    QCOMPARE(::savedOrder(numbers, find), order);
}

// A number that is not watched and one that is watched but unread look the same to the user. Read
// with no messages is different: its count of new ones is "0" and not empty.
void RulesTest::savedRowView_data()
{
    // The site writes UTC+8; now is 10:05 there.
    QTest::addColumn<int>("state"); // -1: not watched yet
    QTest::addColumn<QString>("newestAt");
    QTest::addColumn<int>("newCount");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("offsetKnown");
    QTest::addColumn<QStringList>("shown"); // latest, fresh, code, why
    const QString codeWhy = QStringLiteral("若不是你本人操作，可能有人正在用这个号码登录你的账号。");
    QTest::newRow("not watched") << -1 << "" << 0 << ""
                                 << "" << true << QStringList{"未检查", "", "", ""};
    QTest::newRow("unread") << int(WatchedNumber::State::Unread) << "" << 0 << ""
                            << "" << true << QStringList{"未检查", "", "", ""};
    QTest::newRow("failed") << int(WatchedNumber::State::Failed) << "" << 0 << ""
                            << "" << true << QStringList{"读取失败", "", "", ""};
    QTest::newRow("no messages") << int(WatchedNumber::State::Read) << "" << 0 << ""
                                 << "" << true << QStringList{"无短信", "0", "", ""};
    QTest::newRow("seen") << int(WatchedNumber::State::Read) << "2026-12-17 09:05:00" << 0 << ""
                          << "" << true << QStringList{"1 小时前", "0", "", ""};
    // The message is of 10:02 and now is 10:05 at the site, so 3 minutes. The warning about
    // someone else logging in follows a code; a new message without one, as in the next row, gets
    // a shorter line with no warning.
    QTest::newRow("a code") << int(WatchedNumber::State::Read) << "2026-12-17 10:02:00" << 1 << "Telegram"
                            << "482913" << true
                            << QStringList{"3 分钟前", "1", "482913", "Telegram 3 分钟前发来验证码。" + codeWhy};
    QTest::newRow("a message from nobody known") << int(WatchedNumber::State::Read) << "2026-12-17 10:04:30" << 2 << ""
                                                 << "" << true << QStringList{"刚刚", "2", "", "有人 刚刚发来新短信。"};
    // With the zone unknown, only what depends on time is lost: the age column says so and the
    // sentence drops its "3 分钟前". The count, the code and the warning stay.
    QTest::newRow("time unknown") << int(WatchedNumber::State::Read) << "2026-12-17 10:02:00" << 1 << "Telegram"
                                  << "482913" << false
                                  << QStringList{"时间未知", "1", "482913", "Telegram 发来验证码。" + codeWhy};
}

void RulesTest::savedRowView()
{
    QFETCH(int, state);
    QFETCH(QString, newestAt);
    QFETCH(int, newCount);
    QFETCH(QString, service);
    QFETCH(QString, code);
    QFETCH(bool, offsetKnown);
    QFETCH(QStringList, shown);
    CoreClock time;
    time.setForTests([] { return QDateTime(QDate(2026, 12, 17), QTime(2, 5), Qt::UTC); }, {});
    SiteClock clock(time);
    // One message of 10:04:59, read at 02:05 UTC, is enough to set the offset to 480 minutes.
    // Without this step the clock stays as it began, which is the case of the unknown zone.
    if (offsetKnown)
        clock.learn(QDateTime(QDate(2026, 12, 17), QTime(2, 5), Qt::UTC),
                    {messageAt(QStringLiteral("hi"), QStringLiteral("2026-12-17 10:04:59"))});
    WatchedNumber w;
    if (state >= 0) {
        w.state = WatchedNumber::State(state);
        w.newestAt = siteWallClock(newestAt);
        w.newCount = newCount;
        w.newestNewAt = w.newestAt;
        w.newestService = service;
        w.newestCode = code;
        // Set for each watched number, whatever its state, so that the last check means something:
        // the tooltip must stay empty unless the state is Failed, even when a reason is left over.
        w.failure = QStringLiteral("连接失败");
    }
    const SavedRowView view = ::savedRowView(QString(), state >= 0 ? &w : nullptr, clock);
    QCOMPARE((QStringList{view.latest, view.fresh, view.code, view.why}), shown);
    QCOMPARE(view.hasNews, newCount > 0);
    QCOMPARE(view.latestTip.isEmpty(), state != int(WatchedNumber::State::Failed));
}

// A known service is found anywhere in the note and given in its known spelling. Only if there is
// none do the user's own words stand, up to the first 、 and without the spaces around them.
void RulesTest::serviceOfNote_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("service");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("a known service in words") << "注册 telegram 用"
                                              << "Telegram";
    // Two known services are in the note, and the one that stands first is taken.
    QTest::newRow("known services the program noted") << "微信、Telegram"
                                                      << "微信";
    QTest::newRow("the user's own words") << "shop sign-up"
                                          << "shop sign-up";
    QTest::newRow("the first of several unknown") << " 商店 、 论坛"
                                                  << "商店";
}

void RulesTest::serviceOfNote()
{
    QFETCH(QString, note);
    QFETCH(QString, service);
    QCOMPARE(::serviceOfNote(note), service);
}

// The key is what countries are compared by, and the name is what is shown. Different spellings of
// one country must end in one key, or the same country would be listed and filtered as several.
void RulesTest::countryKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("Chinese") << "英国"
                             << "GB"
                             << "英国";
    QTest::newRow("English") << "United Kingdom"
                             << "GB"
                             << "英国";
    QTest::newRow("English, short") << "UK"
                                    << "GB"
                                    << "英国";
    QTest::newRow("the code, any case, spaced") << " gb "
                                                << "GB"
                                                << "英国";
    // The name shown is not the text typed: it comes from the key, so the short form gives the
    // full one.
    QTest::newRow("Chinese, short") << "香港"
                                    << "HK"
                                    << "中国香港特别行政区";
    QTest::newRow("English, another case") << "united states"
                                           << "US"
                                           << "美国";
    // A country that is not known becomes its own key, trimmed but with its capitals kept, and its
    // own name. Numbers of such a country can still be told apart and filtered instead of all
    // falling under an empty key.
    QTest::newRow("unknown: itself") << " Atlantis "
                                     << "Atlantis"
                                     << "Atlantis";
    QTest::newRow("none") << ""
                          << ""
                          << "";
}

// One country however a site names it; shown by its Chinese name.
void RulesTest::countryKeys()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QCOMPARE(countryKey(text), key);
    // The name is looked up from the key and not from the text, as a caller that kept only the key
    // would do. This is why an unknown key has to come back as itself.
    QCOMPARE(countryName(countryKey(text)), name);
}

#include "tst_rules.moc"
