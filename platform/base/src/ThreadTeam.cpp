#include <kpUtil/ThreadTeam.h>

#include "System.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#include <immintrin.h>
#define KP_TEAM_PAUSE() _mm_pause()
#else
#define KP_TEAM_PAUSE() std::this_thread::yield()
#endif

namespace kpUtil {

namespace {

// How long a thread waits busily, in pauses of some 30 ns, before it sleeps: between the passes of one loop
// it never gets that far.
constexpr int spinsBeforeSleep = 1 << 12;

// The pass in which a chunk was last taken, on a cache line of its own: the thread that takes a chunk is mostly the
// one that took it the pass before, and then finds the line in its own cache.
struct alignas(64) Claim {
    std::atomic<std::uint64_t> pass {0};
};

} // namespace

// The pass under way and the state the threads share with the team, which they hold until they end (on Windows
// the team can't join them).
//
// `generation` is even while a pass is open and odd while the caller sets up the next: a thread counts itself in
// `inPass` before it reads the pass, and the caller changes the pass only once it has made the generation odd and
// seen no thread counted, so that no thread reads a pass half set up.
//
// Thread k of the n threads (the caller is thread 0) owns the k-th of n equal runs of the chunks, the same in every
// pass, so that what its chunks read and write stays in its caches from pass to pass. It takes its own chunks first,
// then any chunk that no thread has taken yet: a thread that the system holds up does not hold up the pass.
struct ThreadTeam::Shared {
    std::atomic<std::uint32_t> generation {0};
    std::atomic<int> inPass {0};
    std::atomic<bool> stopping {false};

    void (*call)(void*, int) = nullptr;
    void* context = nullptr;
    int numChunks = 0;
    // Counts the passes; never wraps.
    std::uint64_t pass = 0;
    std::unique_ptr<Claim[]> claims;
    int numClaims = 0;
    std::atomic<int> doneChunks {0};

    std::vector<kpOS::PoolThread> threads;
    // The caller and the threads that started, fixed before the first pass.
    int numParticipants = 1;

    void runIfFree(int chunk)
    {
        Claim& claim = claims[chunk];
        if (claim.pass.load(std::memory_order_relaxed) == pass ||
            claim.pass.exchange(pass, std::memory_order_relaxed) == pass)
            return;
        call(context, chunk);
        doneChunks.fetch_add(1, std::memory_order_release);
    }

    void take(int participant)
    {
        const auto shareStart = [&](int k) {
            return static_cast<int>(static_cast<std::int64_t>(numChunks) * k / numParticipants);
        };
        const int begin = shareStart(participant);
        const int end = shareStart(participant + 1);
        for (int chunk = begin; chunk < end; ++chunk)
            runIfFree(chunk);
        for (int chunk = end; chunk < numChunks; ++chunk)
            runIfFree(chunk);
        for (int chunk = 0; chunk < begin; ++chunk)
            runIfFree(chunk);
    }

    void serve(int participant)
    {
        // The generation the team began with: a thread that starts late still takes part in the first pass.
        std::uint32_t seen = 0;
        for (;;) {
            std::uint32_t current = generation.load();
            for (int spin = 0; (current == seen || current % 2 != 0) && !stopping.load(std::memory_order_relaxed);
                 ++spin) {
                if (spin < spinsBeforeSleep) {
                    KP_TEAM_PAUSE();
                } else {
                    generation.wait(current);
                    spin = 0;
                }
                current = generation.load();
            }
            if (stopping.load())
                return;
            inPass.fetch_add(1);
            current = generation.load();
            if (current != seen && current % 2 == 0) {
                take(participant);
                seen = current;
            }
            inPass.fetch_sub(1, std::memory_order_release);
        }
    }
};

ThreadTeam::ThreadTeam(int numThreads) : shared_(std::make_shared<Shared>())
{
    for (int i = 1; i < numThreads; ++i) {
        try {
            shared_->threads.emplace_back([shared = shared_, i] { shared->serve(i); });
        } catch (const std::system_error&) {
            // The system has no thread to spare: the team is smaller.
            break;
        }
    }
    shared_->numParticipants = static_cast<int>(shared_->threads.size()) + 1;
}

ThreadTeam::~ThreadTeam()
{
    shared_->stopping.store(true);
    shared_->generation.fetch_add(2);
    shared_->generation.notify_all();
    for (kpOS::PoolThread& thread : shared_->threads)
        thread.join();
}

int ThreadTeam::numThreads() const
{
    return static_cast<int>(shared_->threads.size()) + 1;
}

void ThreadTeam::run(int numChunks, void (*call)(void*, int), void* context)
{
    Shared& shared = *shared_;
    if (shared.threads.empty() || numChunks < 2) {
        for (int chunk = 0; chunk < numChunks; ++chunk)
            call(context, chunk);
        return;
    }
    // Close the last pass and wait for the threads still looking at it, which have nothing left to take.
    shared.generation.fetch_add(1);
    while (shared.inPass.load() != 0)
        KP_TEAM_PAUSE();
    if (numChunks > shared.numClaims) {
        shared.claims = std::make_unique<Claim[]>(static_cast<std::size_t>(numChunks));
        shared.numClaims = numChunks;
    }
    shared.call = call;
    shared.context = context;
    shared.numChunks = numChunks;
    ++shared.pass;
    shared.doneChunks.store(0, std::memory_order_relaxed);
    shared.generation.fetch_add(1);
    shared.generation.notify_all();

    shared.take(0);
    for (int spin = 0; shared.doneChunks.load(std::memory_order_acquire) < numChunks; ++spin) {
        if (spin < spinsBeforeSleep)
            KP_TEAM_PAUSE();
        else
            std::this_thread::yield();
    }
}

} // namespace kpUtil
