// Runs the benchmarks, then prints each requested ratio of mean real times
// against its limit, e.g. "decode RGB565 / read bytes = 1.12 (limit 1.5)".
#include "BenchSupport.h"
#include "model/Memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>

namespace veldo::bench {

namespace {

// One requested comparison: the label printed, the run names of the measured benchmark and its
// baseline, and the highest ratio allowed.
struct Ratio {
    std::string label, name, baseline;
    double limit;
};

// A function-local static is used so that AddRatio calls from other files' static initialisers
// find the vector already constructed, whatever order those files initialise in.
std::vector<Ratio>& Ratios() {
    static std::vector<Ratio> r;
    return r;
}

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Only iteration runs without errors are kept, keyed by run name such as
        // "BM_CpSameBytes/real_time". Aggregate rows are skipped, and a later run with the same
        // name replaces an earlier one.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.str()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

const std::filesystem::path& ScratchDir() {
    // The directory is created on the first call, with a random suffix for each process; main
    // removes it after the runs.
    static const std::filesystem::path dir = [] {
        std::random_device rd;
        auto p = std::filesystem::temp_directory_path() / ("veldo-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return dir;
}

void AddRatio(const std::string& label, const std::string& name, const std::string& baseline, double limit) {
    Ratios().push_back({label, name, baseline, limit});
}

} // namespace veldo::bench

int main(int argc, char** argv) {
    using namespace veldo::bench;
    // The heap set up as veldo and veldo-cli set it up, so that the timings are theirs.
    veldo::TuneHeapForTextures();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int failures = 0;
    for (const auto& r : Ratios()) {
        auto a = reporter.times.find(r.name), b = reporter.times.find(r.baseline);
        // A ratio whose run was filtered out, skipped or failed is not printed and does not count
        // as a failure.
        if (a == reporter.times.end() || b == reporter.times.end()) continue;
        const double ratio = a->second / b->second;
        std::printf("%-40s %6.2f  (limit %.1f)%s\n", r.label.c_str(), ratio, r.limit,
                    ratio > r.limit ? "  OVER" : "");
        failures += ratio > r.limit;
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove_all(ScratchDir(), ec);
    // Exit status 3 means that at least one ratio went over its limit.
    return failures ? 3 : 0;
}
