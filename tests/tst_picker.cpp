#include "pickermodel.h"
#include "siteclock.h"
#include "sitetest.h"
#include "sitetime.h"

#include <QItemSelectionModel>
#include <QtTest>

#include <algorithm>
#include <tuple>

static const QDateTime kNowUtc(QDate(2026, 12, 15), QTime(12, 0, 0), Qt::UTC);

class PickerTest : public QObject
{
    Q_OBJECT
private slots:
    void modelOrder_data();
    void modelOrder();
};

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
        {"A", {messageAt(QString::fromUtf8("Your Telegram code is 11111"), QStringLiteral("2026-12-15 19:58:00"))}},
        {"B", {messageAt(QString::fromUtf8("验证码 22222"), QStringLiteral("2026-12-15 19:30:00"))}},
        {"C", {}},
        {"D",
         {messageAt(QString::fromUtf8("【Telegram】33333"), QStringLiteral("2026-12-15 15:00:00")),
          messageAt(QString::fromUtf8("验证码 44444"), QStringLiteral("2026-12-15 14:00:00"))}},
        {"F", {messageAt(QString::fromUtf8("验证码 55555"), QStringLiteral("2026-12-15 19:58:00"))}},
    };
    QList<NumberEntry> table;
    for (const QString name : {"A", "B", "C", "D", "E", "F"})
        table << NumberEntry{name, QString(), QString(), name < QLatin1String("D") ? "英国" : "美国"};
    CoreClock time;
    time.setForTests([] { return kNowUtc; }, {});
    SiteClock clock(time);
    TakeHistory takes;
    PickerModel model(clock, takes);
    model.setNumbers(table);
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
        else {
            clock.learn(answered, pages.value(arrival));
            model.numberRead(arrival, pages.value(arrival));
        }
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
