// The choice of a number with many takes kept: 480 numbers read, 10,000
// takes of 40 services over 2,000 numbers in 12 countries.
//   BM_Choose       "用这个号码"'s choice for one service (the picker's session)
//   BM_Facts        what one service's takes teach, alone
//   BM_Load         the kept takes indexed once they are loaded
//   BM_PickerWanted the picker's rows made again as a service is typed, and
//                   the choice with them, on the GUI thread
#include "pickermodel.h"
#include "pickerparts.h"
#include "sitetime.h"
#include "takehistory.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// Times the choosing code on made-up data held in memory. rows() and takes() give the same data on
// each call, from index arithmetic, a fixed seed and a fixed present moment, so separate runs can
// be compared. Both name their numbers through numberOf(), so takes of an index below 480 concern
// numbers that rows() has too. Each benchmark builds its data before its timed loop, and main()
// has Google Benchmark run them.
const QDateTime kNowUtc(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC);
constexpr int kRows = 480;
constexpr int kTakes = 10000;

QString numberOf(int i)
{
    // Pads the index to seven digits: 42 gives +15550000042.
    return QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0'));
}

QString countryOf(int i)
{
    static const QStringList countries{"美国", "英国", "加拿大", "德国",   "法国", "荷兰",
                                       "瑞典", "芬兰", "波兰",   "俄罗斯", "印度", "泰国"};
    return countries[i % countries.size()];
}

QString serviceOf(int i)
{
    static const QStringList named{"Telegram", "WhatsApp", "Google", "微信", "Signal", "Discord", "TikTok", "Apple"};
    // Telegram needs i % 8 == 0 and i % 5 < 3, which of 0 to 39 only 0, 16 and 32 meet, so about
    // 750 of the 10,000 takes are Telegram's.
    return i % 5 < 3 ? named[i % named.size()] : QStringLiteral("Service%1").arg(i % 32);
}

std::vector<PickerRow> rows()
{
    std::vector<PickerRow> out;
    for (int i = 0; i < kRows; ++i) {
        PickerRow row;
        row.entry = NumberEntry{numberOf(i), QString(), QStringLiteral("在线"), countryOf(i)};
        QList<MessageEntry> page;
        // Beijing time: 20:00 at kNowUtc; a few minutes old, some of Telegram.
        for (int m = 0; m < 10; ++m)
            page << messageAt(m % 3 == 0 ? QStringLiteral("Your Telegram code is %1").arg(10000 + i)
                                         : QStringLiteral("验证码 %1，5分钟内有效").arg(20000 + i),
                              QStringLiteral("2026-12-18 19:%1:00").arg(59 - m - i % 40, 2, 10, QLatin1Char('0')));
        row.read(page);
        out.push_back(std::move(row));
    }
    return out;
}

QList<KeptTake> takes()
{
    QList<KeptTake> out;
    QRandomGenerator random(7);
    for (int i = 0; i < kTakes; ++i) {
        const int n = random.bounded(2000);
        KeptTake take;
        take.number = numberOf(n);
        take.country = countryOf(n);
        take.service = serviceOf(random.bounded(40));
        // 90 * 86400 is 7,776,000 seconds, which fits an int. The bound is exclusive, so a take
        // ended less than 90 days before kNowUtc and none after it.
        take.ended = kNowUtc.addSecs(-random.bounded(90 * 86400));
        take.started = take.ended.addSecs(-120);
        take.outcome = TakeOutcome(random.bounded(4));
        take.waitedS = 60;
        out << take;
    }
    return out;
}

void BM_Choose(benchmark::State &state)
{
    const std::vector<PickerRow> checked = rows();
    TakeHistory history;
    history.setKept(takes());
    int best = -1;
    for (auto _ : state) {
        best = bestRow(checked, QStringLiteral("telegram"), {}, QString(), &history, kNowUtc, 480);
        benchmark::DoNotOptimize(best);
    }
    state.counters["rows"] = kRows;
    state.counters["takes"] = history.size();
    state.counters["telegram_takes"] = history.ofService(QStringLiteral("Telegram")).size();
    // A run that chose no row is reported as an error, since its time would be that of a failed
    // search.
    if (best < 0)
        state.SkipWithError("nothing chosen");
}
BENCHMARK(BM_Choose)->Unit(benchmark::kMillisecond);

void BM_Facts(benchmark::State &state)
{
    TakeHistory history;
    history.setKept(takes());
    for (auto _ : state)
        benchmark::DoNotOptimize(history.factsFor(QStringLiteral("Telegram"), kNowUtc));
}
BENCHMARK(BM_Facts)->Unit(benchmark::kMicrosecond);

void BM_Load(benchmark::State &state)
{
    const QList<KeptTake> kept = takes();
    for (auto _ : state) {
        // A new history each time, so no iteration finds an index left by the one before; making
        // and destroying it is timed too.
        TakeHistory history;
        history.setKept(kept);
        benchmark::DoNotOptimize(history.size());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_PickerWanted(benchmark::State &state)
{
    PickerParts parts([] { return kNowUtc; });
    // A page read at kNowUtc with a message of 20:00, Beijing time.
    parts.clock.learn(kNowUtc, {messageAt(QStringLiteral("验证码 1234"), QStringLiteral("2026-12-18 20:00:00"))});
    parts.history.setKept(takes());
    PickerSession &session = parts.session;
    PickerModel model(session);
    QList<NumberEntry> entries;
    const std::vector<PickerRow> checked = rows();
    for (const PickerRow &row : checked)
        entries << row.entry;
    session.setNumbers(entries);
    for (int i = 0; i < kRows; ++i) {
        QList<MessageEntry> page;
        for (const PickerMessage &m : checked[size_t(i)].messages)
            page << messageAt(m.text, m.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        session.numberRead(entries[i].手机号, page);
    }
    bool telegram = false;
    for (auto _ : state) {
        telegram = !telegram;
        session.setWanted(telegram ? QStringLiteral("Telegram") : QStringLiteral("WhatsApp"));
    }
}
BENCHMARK(BM_PickerWanted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
