/*
 * Expresses the time of jobs in units of one standard sort, which evens out the speed of the
 * machine. Static initializers append jobs to a shared list through declareJob, and registerJobs
 * later hands that list to the benchmark library. The yardstick is measured on first request and
 * then reused.
 */
#include "Yardstick.h"

#include <cmath>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace kpBench {

namespace {

std::vector<std::uint32_t> yardstickInput()
{
    std::mt19937 generator(1);
    std::vector<std::uint32_t> values(1'000'000);
    for (auto& value : values)
        value = static_cast<std::uint32_t>(generator());
    return values;
}

// The copy is made before the timer starts, so only the sort counts and the input stays unsorted
// for the next run.
double sortOnce(const std::vector<std::uint32_t>& input)
{
    auto values = input;
    const JobTimer timer;
    std::sort(values.begin(), values.end());
    benchmark::DoNotOptimize(values.data());
    return timer.seconds();
}

void yardstickJob(benchmark::State& state)
{
    const auto input = yardstickInput();
    double total = 0.0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        auto values = input;
        state.ResumeTiming();
        const JobTimer timer;
        std::sort(values.begin(), values.end());
        benchmark::DoNotOptimize(values.data());
        total += timer.seconds();
    }
    state.counters["yardsticks"] = total / static_cast<double>(state.iterations()) / yardstickSeconds();
}

struct Job {
    // Only the pointer is kept, so the name must live until registerJobs has run, as a string
    // literal does.
    const char* name;
    int size;
    void (*run)(benchmark::State&, int);
};

std::vector<Job>& declaredJobs()
{
    // A function-local static is built on first use, so declareJob works from the static
    // initializers of other files, whatever order they run in.
    static std::vector<Job> jobs;
    return jobs;
}

} // namespace

double yardstickSeconds()
{
    static const double seconds = [] {
        const auto input = yardstickInput();
        double best = sortOnce(input);
        for (int run = 1; run < 5; ++run)
            best = std::min(best, sortOnce(input));
        return best;
    }();
    return seconds;
}

void reportYardsticks(benchmark::State& state, const JobTimer& timer)
{
    // The floor of 1 avoids a division by zero when no iteration was run.
    const double perIteration =
        timer.seconds() / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["yardsticks"] = perIteration / yardstickSeconds();
}

bool declareJob(const char* name, int size, void (*run)(benchmark::State&, int))
{
    declaredJobs().push_back({name, size, run});
    return true;
}

void registerJobs()
{
    benchmark::RegisterBenchmark("yardstick", yardstickJob)->UseRealTime()->Unit(benchmark::kMillisecond);
    for (const auto& job : declaredJobs()) {
        auto* registered = benchmark::RegisterBenchmark(
            job.name, [run = job.run](benchmark::State& state) { run(state, static_cast<int>(state.range(0))); });
        registered->Arg(job.size / 10)->Arg(job.size)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
}

kpTest::MeshRef standardMesh(int numTriangles)
{
    // A torus of nu by nu / 2 cells has nu * nu triangles, hence the square root: 100,000 gives nu
    // = 316 and 99,856 triangles.
    const int nu = static_cast<int>(std::lround(1000 * std::sqrt(double(numTriangles) / standardTriangles)));
    return kpTest::torus(nu, nu / 2);
}

} // namespace kpBench
