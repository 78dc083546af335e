#include "extract.h"
#include "pages.h"

#include <benchmark/benchmark.h>

static void BM_Listing(benchmark::State &state)
{
    const QByteArray page = listingPage(int(state.range(0)));
    for (auto _ : state) {
        const Extracted<NumberEntry> result = parseListing(page);
        if (result.entries.size() != state.range(0))
            state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
    state.counters["page_bytes"] = double(page.size());
}
// About 200 KB and four times that.
BENCHMARK(BM_Listing)->Arg(400)->Arg(1600)->Unit(benchmark::kMicrosecond);

static void BM_Messages(benchmark::State &state)
{
    const QByteArray page = messagePage(int(state.range(0)));
    for (auto _ : state) {
        const Extracted<MessageEntry> result = parseMessages(page);
        if (result.entries.size() != state.range(0))
            state.SkipWithError("wrong message count");
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
    state.counters["page_bytes"] = double(page.size());
}
BENCHMARK(BM_Messages)->Arg(25)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    SiteLibraries libraries;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
