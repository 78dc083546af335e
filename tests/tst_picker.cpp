/*
 * Checks the picker's order and choice with no picker window and no site: the pages and failures
 * are handed straight to the session, and the results are read back through the model. The two
 * _data() functions list the cases, and each case builds its own PickerParts on a fixed clock.
 * modelOrder() feeds arrivals one by one and watches how rows and a selection move. boldIsTaken()
 * feeds all pages, replays earlier takes, then compares the bold row with the number the session
 * really takes.
 */
#include "countries.h"
#include "pickermodel.h"
#include "pickerparts.h"
#include "sitetest.h"
#include "sitetime.h"

#include <QFont>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <tuple>

// The ages in both tables are counted from this instant, which PickerParts gets as its clock, so
// results do not depend on when the test runs. 12:00 UTC is 20:00 in Beijing, so a message stamped
// 19:58:00 is 2 minutes old.
static const QDateTime kNowUtc(QDate(2026, 12, 15), QTime(12, 0, 0), Qt::UTC);

class PickerTest : public QObject
{
    Q_OBJECT
private slots:
    void modelOrder_data();
    void modelOrder();
    void boldIsTaken_data();
    void boldIsTaken();
};

void PickerTest::modelOrder_data()
{
    // Numbers come as they are read ("!" fails one); the rows shown, once
    // all have come. A and F are 2 minutes old (A first in the table), B 30
    // minutes, D 5 hours; C has no message; A and D heard from Telegram.
    QTest::addColumn<QStringList>("arrivals");
    // Empty when no service is typed.
    QTest::addColumn<QString>("wanted");
    // Empty for all countries; a name here goes through countryKey() before the session gets it.
    QTest::addColumn<QString>("country");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{"A", "B", "C", "D", "!E", "F"};
    // A and F tie at 19:58 and keep table order, then B (19:30) and D (15:00); C was read but has
    // no message, and E failed, so it is last. The next two cases send the same arrivals in other
    // orders and must end the same.
    QTest::newRow("in table order") << all << ""
                                    << "" << QStringList{"A", "F", "B", "D", "C", "E"};
    QTest::newRow("reversed") << QStringList{"F", "!E", "D", "C", "B", "A"} << ""
                              << "" << QStringList{"A", "F", "B", "D", "C", "E"};
    QTest::newRow("shuffled") << QStringList{"C", "F", "!E", "A", "D", "B"} << ""
                              << "" << QStringList{"A", "F", "B", "D", "C", "E"};
    // Numbers with no result yet (A, C, F) stay in table order, after those with a message and
    // before the failed one.
    QTest::newRow("some not yet read") << QStringList{"D", "!E", "B"} << ""
                                       << "" << QStringList{"B", "D", "A", "C", "F", "E"};
    // A and D have a Telegram message, so they go below all the others, even below E, whose read
    // failed. Within each group the usual order holds: A (2 minutes) before D (5 hours).
    QTest::newRow("telegram wanted") << QStringList{"D", "A", "C", "B", "F", "!E"} << "Telegram"
                                     << "" << QStringList{"F", "B", "C", "E", "A", "D"};
    // A is British and so is hidden though its page arrives; F (2 minutes), D (5 hours) and the
    // failed E are left.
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
    // Names below "D" are British, so A, B, C are 英国 and D, E, F are 美国.
    for (const QString name : {"A", "B", "C", "D", "E", "F"})
        table << NumberEntry{name, QString(), QString(), name < QLatin1String("D") ? "英国" : "美国"};
    PickerParts parts([] { return kNowUtc; });
    PickerSession &session = parts.session;
    session.setNumbers(table);
    PickerModel model(session);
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
    // The Rows flag matters: selectedRows() lists a row only when all its columns are selected.
    // The row is looked up by name, as the test goes by what is shown, not by place.
    selection.select(order.index(shownNow().indexOf("C"), 0),
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(selected(), QStringLiteral("C"));
    // Both are set before the first arrival, so each result has to find its place under the
    // service and country in force.
    session.setWanted(wanted);
    session.setCountry(countryKey(country));
    const QDateTime answered = kNowUtc.addSecs(30);
    SiteOutcome reset;
    reset.error = SiteError::Connection;
    reset.reason = QStringLiteral("reset");
    for (const QString &arrival : arrivals) {
        // "!E" stands for a failed read of E; mid(1) drops the mark.
        if (arrival.startsWith('!'))
            session.numberFailed(arrival.mid(1), reset);
        else {
            // The page's times name no zone. Here and in boldIsTaken() the clock is given a page
            // before the session reads it.
            parts.clock.learn(answered, pages.value(arrival));
            session.numberRead(arrival, pages.value(arrival));
        }
        // With a country chosen C may be hidden, and a hidden row cannot stay selected; in "one
        // country" it is British and 美国 is shown.
        if (country.isEmpty())
            QCOMPARE(selected(), QStringLiteral("C"));
    }
    // Compared before invalidate(), since a full sort would hide a row that its own move had left
    // in the wrong place.
    QCOMPARE(shownNow(), shown);
    // Failed and hidden numbers count as checked too: "one country" has 4 arrivals, with E failed
    // and A not shown, and expects 4.
    QCOMPARE(session.checked(), arrivals.size());
    // The order each row's move made is the order a full sort makes.
    order.invalidate();
    QCOMPARE(shownNow(), shown);
}

void PickerTest::boldIsTaken_data()
{
    // A and B are British, C and D American, F German, each site naming the
    // country its own way ("英国", "United Kingdom", "美国", "US"). A's message is 2
    // minutes old, B has two of the last 20 minutes, C one 5 minutes old, D
    // three, F one two hours old; E none. The takes before: "refused X"
    // (Telegram refused X), "brought X" (Telegram's code came on X), "tried
    // X" (taken for Telegram in this run), "avoid UK" (three other British
    // numbers refused lately, the country named "UK").
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("taken"); // empty: none
    // The expected picks put numbers with fewer recent messages first, then the newer message. A
    // and C have one each and A's is newer; B has two and D three. So with A out of the way C is
    // next, although D's newest (19:57) is later than C's (19:55).
    QTest::newRow("no country") << "Telegram"
                                << "" << QStringList() << "A";
    QTest::newRow("a country chosen") << "Telegram"
                                      << "美国" << QStringList() << "C";
    // F is the one German number and its message is two hours old, so there is nothing to take.
    QTest::newRow("a country with nothing alive") << "Telegram"
                                                  << "德国" << QStringList() << "";
    // Typed in lower case while the refusal is recorded for "Telegram": the service must match
    // whatever the case.
    QTest::newRow("a refused number") << "telegram"
                                      << "" << QStringList{"refused A"} << "C";
    QTest::newRow("refused by another service") << "WhatsApp"
                                                << "" << QStringList{"refused A"} << "A";
    // The refusals name "UK", yet they count against A (英国) and B (United Kingdom) alike, which
    // leaves C.
    QTest::newRow("a country avoided") << "Telegram"
                                       << "" << QStringList{"avoid UK"} << "C";
    // A country the user chose outweighs the avoidance, so A is taken again.
    QTest::newRow("the avoided country chosen") << "Telegram"
                                                << "英国" << QStringList{"avoid UK"} << "A";
    // C is 美国 and D is US; both must answer to "United States". C was tried, so D is left.
    QTest::newRow("a country chosen, its best named otherwise") << "Telegram"
                                                                << "United States" << QStringList{"tried C"} << "D";
    QTest::newRow("tried in this run") << "Telegram"
                                       << "" << QStringList{"tried A"} << "C";
    // B, with two recent messages, comes before D with three.
    QTest::newRow("tried and refused") << "Telegram"
                                       << "" << QStringList{"tried A", "refused C"} << "B";
    // A code that came before outweighs D's three recent messages, which would otherwise put it
    // last of the four.
    QTest::newRow("its code came before") << "Telegram"
                                          << "" << QStringList{"brought D"} << "D";
    QTest::newRow("no service typed") << ""
                                      << "" << QStringList() << "";
}

// The row shown in bold is the number "用这个号码" takes, whatever decides it.
void PickerTest::boldIsTaken()
{
    QFETCH(QString, wanted);
    QFETCH(QString, country);
    QFETCH(QStringList, before);
    QFETCH(QString, taken);
    PickerParts parts([] { return kNowUtc; });
    PickerSession &session = parts.session;
    const QHash<QString, QString> countries{{"A", "英国"}, {"B", "United Kingdom"}, {"C", "美国"},
                                            {"D", "US"},   {"E", "英国"},           {"F", "德国"}};
    // E has no entry, so value() gives an empty list and E is read as a page without messages.
    const QHash<QString, QStringList> times{{"A", {"19:58"}},
                                            {"B", {"19:50", "19:40"}},
                                            {"C", {"19:55"}},
                                            {"D", {"19:57", "19:56", "19:45"}},
                                            {"F", {"18:00"}}};
    QList<NumberEntry> table;
    for (const QString name : {"A", "B", "C", "D", "E", "F"})
        table << NumberEntry{name, QString(), QStringLiteral("在线"), countries.value(name)};
    session.setNumbers(table);
    PickerModel model(session);
    for (const NumberEntry &entry : table) {
        QList<MessageEntry> page;
        for (const QString &at : times.value(entry.手机号))
            page << messageAt(QStringLiteral("验证码 12345"), QStringLiteral("2026-12-15 %1:00").arg(at));
        parts.clock.learn(kNowUtc, page);
        session.numberRead(entry.手机号, page);
    }
    const QDateTime hourAgo = kNowUtc.addSecs(-3600);
    // Adds a finished take to the history, an hour old. The country is passed in because "avoid
    // UK" names one that no row of the table uses in that spelling.
    const auto took = [&](const QString &number, const QString &in, TakeOutcome outcome) {
        parts.history.add({number, QStringLiteral("Telegram"), in, hourAgo, hourAgo, outcome, 60});
    };
    for (const QString &step : before) {
        const QString what = step.section(' ', 0, 0);
        const QString of = step.section(' ', 1);
        // "refused A" splits into the word and what it is about. "tried" goes through the take
        // flow, since it is this run that must remember it; the others go into the history. A word
        // that is none of the three is read as "avoid", with three numbers that are not in the
        // table.
        if (what == QLatin1String("refused"))
            took(of, countries.value(of), TakeOutcome::Refused);
        else if (what == QLatin1String("brought"))
            took(of, countries.value(of), TakeOutcome::CodeCame);
        else if (what == QLatin1String("tried"))
            parts.take.take(table[int(of[0].unicode() - 'A')], QStringLiteral("Telegram"));
        else
            for (const char *other : {"+10000000001", "+10000000002", "+10000000003"})
                took(QString::fromLatin1(other), of, TakeOutcome::Refused);
    }
    session.setWanted(wanted);
    session.setCountry(countryKey(country));

    // Every bold row's number is appended, so two bold rows would give something like "AC" and
    // fail against a single name.
    QString bold;
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, 0).data(Qt::FontRole).value<QFont>().bold())
            bold += model.index(row, 0).data().toString();
    QCOMPARE(bold, taken);
    // Made after the "tried" steps, whose own takes would otherwise be counted here.
    QSignalSpy takes(&parts.take, &TakeFlow::taken);
    // takeChoice() must report whether it took a number, and the signal must agree: one for a
    // pick, none when nothing is bold.
    QCOMPARE(session.takeChoice(), !taken.isEmpty());
    QCOMPARE(takes.size(), taken.isEmpty() ? 0 : 1);
    if (!taken.isEmpty())
        QCOMPARE(takes[0][0].toString(), taken);
}

SITE_TEST_GUILESS_MAIN(PickerTest)
#include "tst_picker.moc"
