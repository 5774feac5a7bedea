#include "Yardstick.h"

#include <kp/Map.h>
#include <kp/UnorderedMap.h>
#include <kp/Vector.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <unordered_map>
#include <vector>

// Each kp container against its std twin on the same work: appending, indexing, and looking up every key of a
// map and a hash map in random order.

namespace {

constexpr int jobSize = 1'000'000;

// 0 .. n - 1 in a random order, the same in every run for the same seed.
std::vector<int> shuffled(int n, unsigned seed)
{
    std::vector<int> values(static_cast<std::size_t>(n));
    std::iota(values.begin(), values.end(), 0);
    std::shuffle(values.begin(), values.end(), std::mt19937(seed));
    return values;
}

template <class Vector> void pushBack(benchmark::State& state, int size)
{
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        Vector values;
        // Grown one element at a time, unreserved: the growth is what the job measures.
        for (int i = 0; i < size; ++i)
            values.push_back(i); // NOLINT(performance-inefficient-vector-operation)
        benchmark::DoNotOptimize(values.data());
    }
    kpBench::reportYardsticks(state, timer);
}

// Reads the elements through the index in a random order, so that each read is an index operation of its own.
template <class Vector> void indexing(benchmark::State& state, int size)
{
    const std::vector<int> order = shuffled(size, 1);
    Vector indices;
    Vector values;
    for (int i = 0; i < size; ++i) {
        indices.push_back(order[static_cast<std::size_t>(i)]);
        values.push_back(i);
    }
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        std::int64_t sum = 0;
        for (int i = 0; i < size; ++i)
            sum += values[indices[i]];
        benchmark::DoNotOptimize(sum);
    }
    kpBench::reportYardsticks(state, timer);
}

template <class Map> void lookup(benchmark::State& state, int size)
{
    Map map;
    for (int key : shuffled(size, 1))
        map[key] = key;
    // Another order than the insertion order, so that neither container finds its nodes in allocation order.
    const std::vector<int> keys = shuffled(size, 2);
    const kpBench::JobTimer timer;
    for ([[maybe_unused]] auto _ : state) {
        std::int64_t sum = 0;
        for (int key : keys)
            sum += map.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    kpBench::reportYardsticks(state, timer);
}

[[maybe_unused]] const bool declared = kpBench::declareJob("vector-push_back", jobSize, pushBack<kp::vector<int>>) &&
    kpBench::declareJob("std-vector-push_back", jobSize, pushBack<std::vector<int>>) &&
    kpBench::declareJob("vector-indexing", jobSize, indexing<kp::vector<int>>) &&
    kpBench::declareJob("std-vector-indexing", jobSize, indexing<std::vector<int>>) &&
    kpBench::declareJob("map-lookup", jobSize, lookup<kp::map<int, int>>) &&
    kpBench::declareJob("std-map-lookup", jobSize, lookup<std::map<int, int>>) &&
    kpBench::declareJob("unordered_map-lookup", jobSize, lookup<kp::unordered_map<int, int>>) &&
    kpBench::declareJob("std-unordered_map-lookup", jobSize, lookup<std::unordered_map<int, int>>);

} // namespace
