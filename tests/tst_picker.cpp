#include "pickermodel.h"
#include "pickerrows.h"
#include "sitetest.h"

#include <QItemSelectionModel>
#include <QtTest>

#include <algorithm>
#include <tuple>

using ChoiceRow = std::tuple<QString, QList<QPair<QString, QString>>, QString, bool>;
Q_DECLARE_METATYPE(QList<ChoiceRow>)

class PickerTest : public QObject
{
    Q_OBJECT
private slots:
    void ages_data();
    void ages();
    void rowViews_data();
    void rowViews();
    void order();
    void bestChoice_data();
    void bestChoice();
    void modelOrder_data();
    void modelOrder();
};

void PickerTest::ages_data()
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

void PickerTest::ages()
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

void PickerTest::rowViews_data()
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

void PickerTest::rowViews()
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
    QCOMPARE(view.lastDay, lastDay);
    QCOMPARE(view.services, services);
    QCOMPARE(view.why, why);
    QCOMPARE(view.usedByWanted, used);
}

void PickerTest::order()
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

void PickerTest::bestChoice_data()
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

void PickerTest::bestChoice()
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

void PickerTest::modelOrder_data()
{
    // Numbers come as they are read ("!" fails one); the rows shown, once
    // all have come. A and F are 2 minutes old (A first in the table), B 30
    // minutes, D 5 hours; C has no message; A and D heard from Telegram.
    QTest::addColumn<QStringList>("arrivals");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{"A", "B", "C", "D", "!E", "F"};
    QTest::newRow("in table order") << all << ""
                                    << "" << QStringList{"A", "F", "B", "D", "C", "E"};
    QTest::newRow("reversed") << QStringList{"F", "!E", "D", "C", "B", "A"} << ""
                              << "" << QStringList{"A", "F", "B", "D", "C", "E"};
    QTest::newRow("shuffled") << QStringList{"C", "F", "!E", "A", "D", "B"} << ""
                              << "" << QStringList{"A", "F", "B", "D", "C", "E"};
    QTest::newRow("some not yet read") << QStringList{"D", "!E", "B"} << ""
                                       << "" << QStringList{"B", "D", "A", "C", "F", "E"};
    QTest::newRow("telegram wanted") << QStringList{"D", "A", "C", "B", "F", "!E"} << "Telegram"
                                     << "" << QStringList{"F", "B", "C", "E", "A", "D"};
    QTest::newRow("one country") << QStringList{"F", "A", "!E", "D"} << ""
                                 << "美国" << QStringList{"F", "D", "E"};
}

void PickerTest::modelOrder()
{
    QFETCH(QStringList, arrivals);
    QFETCH(QString, wanted);
    QFETCH(QString, country);
    QFETCH(QStringList, shown);
    // Beijing time, 20:00 at kNowUtc.
    const QHash<QString, QList<MessageEntry>> pages{
        {"A", {{"Your Telegram code is 11111", "2026-12-15 19:58:00"}}},
        {"B", {{"验证码 22222", "2026-12-15 19:30:00"}}},
        {"C", {}},
        {"D", {{"【Telegram】33333", "2026-12-15 15:00:00"}, {"验证码 44444", "2026-12-15 14:00:00"}}},
        {"F", {{"验证码 55555", "2026-12-15 19:58:00"}}},
    };
    QList<NumberEntry> table;
    for (const QString name : {"A", "B", "C", "D", "E", "F"})
        table << NumberEntry{name, QString(), QString(), name < QLatin1String("D") ? "英国" : "美国"};
    PickerModel model;
    model.setNumbers(table, kNowUtc);
    PickerOrder order(&model);
    QItemSelectionModel selection(&order);
    const auto shownNow = [&] {
        QStringList out;
        for (int row = 0; row < order.rowCount(); ++row)
            out << order.index(row, PickerModel::NumberColumn).data().toString();
        return out;
    };
    // The selection is on C, and follows it wherever it goes.
    const auto selected = [&] {
        const QModelIndexList rows = selection.selectedRows();
        return rows.size() == 1 ? rows.first().data().toString() : QStringLiteral("%1 rows").arg(rows.size());
    };
    selection.select(order.index(shownNow().indexOf("C"), 0),
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(selected(), QStringLiteral("C"));
    model.setWanted(wanted);
    order.setCountry(country);
    const QDateTime answered = kNowUtc.addSecs(30);
    for (const QString &arrival : arrivals) {
        if (arrival.startsWith('!'))
            model.numberFailed(arrival.mid(1), QStringLiteral("reset"));
        else
            model.numberRead(arrival, pages.value(arrival), answered);
        if (country.isEmpty())
            QCOMPARE(selected(), QStringLiteral("C"));
    }
    QCOMPARE(shownNow(), shown);
    QCOMPARE(model.checked(), arrivals.size());
    // The order each row's move made is the order a full sort makes.
    order.invalidate();
    QCOMPARE(shownNow(), shown);
}

SITE_TEST_GUILESS_MAIN(PickerTest)
#include "tst_picker.moc"
