#include "extract.h"
#include "pages.h"
#include "siteconfig.h"
#include "smscode.h"

#include <QFile>
#include <QStringList>

#include <benchmark/benchmark.h>

// Parses the page once per iteration; the entry count must match the page's.
template <typename Parse>
static void measure(benchmark::State &state, const QByteArray &page, Parse parse)
{
    for (auto _ : state) {
        const auto result = parse(page, QByteArray());
        if (result.entries.size() != state.range(0))
            state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
    state.counters["page_bytes"] = double(page.size());
}

static void BM_Listing(benchmark::State &state)
{
    measure(state, listingPage(int(state.range(0))),
            [](const QByteArray &b, const QByteArray &c) { return parseListing(b, c); });
}
// About 200 KB, four times that, and a page of 20,000 numbers (10 MB).
BENCHMARK(BM_Listing)->Arg(400)->Arg(1600)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The built-in profile checked against the schema and compiled, as each
// profile is at start and whenever the sites folder changes.
static void BM_LoadProfile(benchmark::State &state)
{
    const QByteArray json = builtInProfile()->json;
    for (auto _ : state) {
        const LoadedProfile loaded = loadSiteProfile(json);
        if (!loaded.ok())
            state.SkipWithError("the built-in profile is refused");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadProfile)->Unit(benchmark::kMicrosecond);

static void BM_Messages(benchmark::State &state)
{
    measure(state, messagePage(int(state.range(0))),
            [](const QByteArray &b, const QByteArray &c) { return parseMessages(b, c); });
}
BENCHMARK(BM_Messages)->Arg(25)->Unit(benchmark::kMicrosecond);

// The test corpora of messages: each line name, code or "-", message.
static QList<QPair<QString, QString>> corpus()
{
    QList<QPair<QString, QString>> out;
    for (const char *name : {"sms-codes.tsv", "sms-codes-more.tsv"}) {
        QFile file(QStringLiteral(SMS_FIXTURES "/") + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (line.startsWith('#') || fields.size() != 3)
                continue;
            out.append({QString::fromUtf8(fields[2]), fields[1] == "-" ? QString() : QString::fromUtf8(fields[1])});
        }
    }
    return out;
}

// The finder over the corpora: time per message, the share it gets right,
// the codes it gives that are wrong (another than the message's), those it
// invents (where there is none) and those it misses.
static void BM_CodeCorpus(benchmark::State &state)
{
    const auto messages = corpus();
    if (messages.isEmpty()) {
        state.SkipWithError("no corpus");
        return;
    }
    int right = 0, wrong = 0, invented = 0, missed = 0;
    for (const auto &m : messages) {
        const QString found = verificationCode(m.first);
        right += found == m.second;
        wrong += !found.isEmpty() && !m.second.isEmpty() && found != m.second;
        invented += !found.isEmpty() && m.second.isEmpty();
        missed += found.isEmpty() && !m.second.isEmpty();
    }
    for (auto _ : state)
        for (const auto &m : messages)
            benchmark::DoNotOptimize(verificationCode(m.first));
    state.SetItemsProcessed(int64_t(state.iterations()) * messages.size());
    state.counters["messages"] = messages.size();
    state.counters["right_share"] = double(right) / messages.size();
    state.counters["wrong_codes"] = wrong;
    state.counters["invented_codes"] = invented;
    state.counters["missed_codes"] = missed;
    state.counters["us_per_message"] = benchmark::Counter(
        double(messages.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CodeCorpus)->Unit(benchmark::kMicrosecond);

// Texts anyone can send to a public number, 100,000 characters each: the
// finder's time must grow with the length alone.
static void BM_CodeHostile(benchmark::State &state)
{
    static const QStringList pieces{QStringLiteral("code ABCD1 "),
                                    QStringLiteral("验证码 12-34-"),
                                    QStringLiteral("【验证码】["),
                                    QStringLiteral("code 1234 code 5678 "),
                                    QStringLiteral("1234 5678 9012 "),
                                    QStringLiteral("验证码code"),
                                    QStringLiteral("12:30 1.5元 2024-01-02 "),
                                    QStringLiteral("code AB1-XY2 CD3-"),
                                    QStringLiteral("رمز 1234567890 "),
                                    QStringLiteral("code a.example/482913 "),
                                    QStringLiteral("code 1234/a.b/www."),
                                    QStringLiteral("code ab12cd WITH ")};
    const QString piece = pieces.at(int(state.range(0)));
    const QString text = piece.repeated(100000 / piece.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(verificationCode(text));
    state.counters["chars"] = text.size();
}
BENCHMARK(BM_CodeHostile)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    SiteLibraries libraries;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
