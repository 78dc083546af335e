// The program's rules, tested against the core library alone: no window,
// no site.
#include "pickerrows.h"
#include "readdiff.h"
#include "watchnews.h"

#include <QtTest>

#include <tuple>

using ChoiceRow = std::tuple<QString, QList<QPair<QString, QString>>, QString, bool>;
Q_DECLARE_METATYPE(QList<ChoiceRow>)
Q_DECLARE_METATYPE(MessageMark)
Q_DECLARE_METATYPE(WatchNews)
Q_DECLARE_METATYPE(QList<MessageEntry>)

class RulesTest : public QObject
{
    Q_OBJECT
private slots:
    // What the picker shows of a number, its order and its choice.
    void ages_data();
    void ages();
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
};

namespace {

const QString kCodeMessage = QStringLiteral("【Telegram】Telegram code 482913. Do not give it to anyone.");

} // namespace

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

// The site writes Beijing time; the user is in UTC: noon UTC is 20:00 there.
static const QDateTime kNowUtc(QDate(2026, 12, 15), QTime(12, 0, 0), Qt::UTC);

static PickerRow readRow(const QList<QPair<QString, QString>> &messages)
{
    QList<MessageEntry> page;
    for (const auto &m : messages)
        page << MessageEntry{m.first, m.second};
    PickerRow row;
    row.read(page);
    return row;
}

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
    QTest::newRow("wanted: used, with who and when")
        << busy << 480 << "telegram"
        << "1 小时前"
        << "3" << QStringList{"Telegram", "抖音"} << "Telegram 1 小时前发过短信" << true;
    QTest::newRow("wanted only before the last day") << busy << 480 << "google"
                                                     << "1 小时前"
                                                     << "3" << QStringList{"Telegram", "抖音"} << "" << false;
    QTest::newRow("zone unknown: no age") << busy << INT_MIN << ""
                                          << "时间未知"
                                          << "" << QStringList() << "" << false;
    QTest::newRow("unreadable time: no age") << readRow({{"验证码 1234", "3 分钟前"}}) << 480 << ""
                                             << "时间未知"
                                             << "0" << QStringList() << "" << false;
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
    const QList<QPair<QString, QString>> twoToday{{"验证码 1111", "2026-12-15 19:50:00"},
                                                  {"验证码 2222", "2026-12-15 15:00:00"}};
    const QList<QPair<QString, QString>> oneOlder{{"验证码 3333", "2026-12-15 19:10:00"}};
    const QList<QPair<QString, QString>> oneNewer{{"验证码 4444", "2026-12-15 19:40:00"}};
    const QList<QPair<QString, QString>> dead{{"验证码 5555", "2026-12-15 18:30:00"}};
    const QList<QPair<QString, QString>> used{{"Your Telegram code is 6666", "2026-12-15 19:59:00"}};
    QTest::newRow("fewest messages of the day first")
        << QList<Row>{{"two", twoToday, "英国", false}, {"one", oneOlder, "英国", false}} << ""
        << "one";
    QTest::newRow("as many: the newest message first")
        << QList<Row>{{"older", oneOlder, "英国", false}, {"newer", oneNewer, "美国", false}} << ""
        << "newer";
    QTest::newRow("silent for over an hour, or used by the service: none")
        << QList<Row>{{"dead", dead, "英国", false}, {"used", used, "英国", false}} << ""
        << "";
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
        choices.push_back({viewOf(row, kNowUtc, 480, QStringLiteral("telegram")), std::get<2>(r), std::get<3>(r)});
    }
    const int best = ::bestChoice(choices, country);
    QCOMPARE(best < 0 ? QString() : std::get<0>(rows[best]), chosen);
}

void RulesTest::newSince_data()
{
    QTest::addColumn<QList<MessageEntry>>("page");
    QTest::addColumn<MessageMark>("mark");
    QTest::addColumn<int>("fresh");
    const MessageEntry a{QStringLiteral("验证码 111111"), QStringLiteral("2026-12-15 10:03:00")};
    const MessageEntry b{QStringLiteral("验证码 222222"), QStringLiteral("2026-12-15 10:02:00")};
    const MessageEntry c{QStringLiteral("验证码 333333"), QStringLiteral("2026-12-15 10:01:00")};
    const MessageEntry sameTime{QStringLiteral("另一条"), QStringLiteral("2026-12-15 10:01:00")};
    const QList<MessageEntry> page{a, b, c};
    QTest::newRow("nothing marked: first read") << page << MessageMark{} << 0;
    QTest::newRow("newest seen") << page << markOf({a, b, c}) << 0;
    QTest::newRow("two above the seen one") << page << markOf({c}) << 2;
    QTest::newRow("the page was empty") << page << markOf({}) << 3;
    QTest::newRow("seen one gone from the page: later ones") << QList<MessageEntry>{a, b} << markOf({sameTime}) << 2;
    QTest::newRow("same time, another text, seen one on the page")
        << QList<MessageEntry>{sameTime, c} << markOf({c}) << 1;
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

void RulesTest::alertLine_data()
{
    QTest::addColumn<WatchNews>("news");
    QTest::addColumn<QString>("line");
    const QString n = QStringLiteral("+447700900123");
    QTest::newRow("service and code") << WatchNews{n, "Telegram", "482913", kCodeMessage}
                                      << "+447700900123 · Telegram · 验证码 482913";
    QTest::newRow("code, no service") << WatchNews{n, "", "5521", "Your code is 5521"} << "+447700900123 · 验证码 5521";
    QTest::newRow("no code: the text, one plain line")
        << WatchNews{n, "Uber", "", "<b>Your ride</b>\nis here"} << "+447700900123 · Uber · <b>Your ride</b> is here";
    const QString longText = QString(200, QLatin1Char('x'));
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
    QList<MessageEntry> out;
    for (const QString &m : messages.split(' ', Qt::SkipEmptyParts))
        out << MessageEntry{m.section('@', 0, 0), m.section('@', 1)};
    return out;
}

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
    QTest::newRow("one on top: rows move down")
        << "a@1 b@1"
        << "c@1 a@1 b@1" << QStringList() << QStringList{"c"} << QVector<int>{1, 2, -1, 3};
    QTest::newRow("same text, new time is new")
        << "a@1"
        << "a@2 a@1" << QStringList() << QStringList{"a"} << QVector<int>{1, -1, 2, 3};
    QTest::newRow("bottom pushed out of the table")
        << "a@1 b@1 c@1 d@1"
        << "e@1 a@1 b@1 c@1 d@1" << QStringList() << QStringList{"e"} << QVector<int>{1, 2, 3, -1};
    QTest::newRow("gone from the site") << "a@1 b@1"
                                        << "b@1" << QStringList() << QStringList() << QVector<int>{-1, 0, 2, 3};
    QTest::newRow("marked before and back: not again")
        << "a@1"
        << "c@1 a@1" << QStringList{"c"} << QStringList() << QVector<int>{1, -1, 2, 3};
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
    QSet<QString> marked;
    for (const QString &text : alreadyNew)
        marked.insert(messageKey(MessageEntry{text, QStringLiteral("1")}));
    const std::optional<QList<MessageEntry>> before
        = previous == QLatin1String("-") ? std::nullopt : std::make_optional(readOf(previous));
    const ReadDiff diff = diffReads(before, readOf(next), marked, 4);
    QStringList arrivedTexts;
    for (const QString &key : diff.arrived)
        arrivedTexts << key.section(QChar(0x1f), 0, 0);
    QCOMPARE(arrivedTexts, arrived);
    QCOMPARE(diff.moveTo, moveTo);
}

QTEST_GUILESS_MAIN(RulesTest)
#include "tst_rules.moc"
