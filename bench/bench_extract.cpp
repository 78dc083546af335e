#include "extract.h"
#include "pages.h"
#include "siteconfig.h"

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
    measure(state, listingPage(int(state.range(0))), parseListing);
}
// About 200 KB and four times that.
BENCHMARK(BM_Listing)->Arg(400)->Arg(1600)->Unit(benchmark::kMicrosecond);

static void BM_Messages(benchmark::State &state)
{
    measure(state, messagePage(int(state.range(0))), parseMessages);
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
