#pragma once

#include <MeshShapes.h>

#include <benchmark/benchmark.h>

#include <chrono>

namespace kpBench {

/// Seconds that std::sort takes on 1,000,000 random 32-bit integers (std::mt19937 seeded with 1) on this machine,
/// in this run: the unit in which every job reports its time. Measured once, the best of several sorts.
double yardstickSeconds();

/// Wall-clock timer for the body of a job: `for ([[maybe_unused]] auto _ : state) { ... }` followed by
/// `reportYardsticks(state, timer)`.
class JobTimer {
public:
    JobTimer() : start_(std::chrono::steady_clock::now()) { }
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
    std::chrono::steady_clock::time_point start_;
};

/// Adds the counter "yardsticks": wall time per iteration divided by the yardstick.
void reportYardsticks(benchmark::State& state, const JobTimer& timer);

/// Declares a job, run as "name/(size / 10)" and "name/size" and timed in wall time. `run(state, size)` runs one
/// iteration of the job for each pass of `state` and ends with reportYardsticks. Call it from a static initializer.
bool declareJob(const char* name, int size, void (*run)(benchmark::State&, int));

/// The number of triangles of the standard mesh, `kpTest::torus(1000, 500)`.
constexpr int standardTriangles = 1'000'000;

/// The torus of about `numTriangles` triangles in the standard mesh's proportions of 2 : 1: the standard mesh itself
/// for `standardTriangles`.
kpTest::MeshRef standardMesh(int numTriangles = standardTriangles);

/// Registers the yardstick, then every declared job in the order of declaration.
void registerJobs();

} // namespace kpBench
