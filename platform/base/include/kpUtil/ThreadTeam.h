#pragma once

#include <kp/Export.h>

#include <memory>

namespace kpUtil {

/// A few threads kept awake for a loop of many short parallel passes, such as the steps of an iterative solver,
/// where waking the pool's threads for every pass would cost more than the pass.
///
/// A pass is a number of chunks, run by the team's threads, the caller among them; `run` returns when all are done.
/// Each thread has its own share of the chunks, the same run of them in every pass of as many chunks, so that the
/// data of a chunk stays in one thread's caches; a thread that is done with its share takes chunks that no other
/// thread has taken yet. Which thread runs a chunk is thus not fixed: a chunk's result must depend on the chunk alone,
/// and results kept per chunk and joined in chunk order are the same for every team size. Between passes the
/// threads wait busily for a short while, then sleep until the next pass.
class KPGEOM_API ThreadTeam {
public:
    /// The calling thread and `numThreads` − 1 threads of the team's own, started now (as many as the system
    /// gives; a team of one runs every pass on the caller). The threads end with the team.
    explicit ThreadTeam(int numThreads);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    /// The caller and the threads that started.
    int numThreads() const;

    /// Calls `chunk(c)` once for every c in [0, numChunks), concurrently, and returns when every call has
    /// returned. The calls must not throw and must not wait for one another. Not reentrant: one pass at a time.
    template <class Chunk> void run(int numChunks, Chunk& chunk)
    {
        run(
            numChunks, [](void* context, int c) { (*static_cast<Chunk*>(context))(c); }, &chunk);
    }

private:
    void run(int numChunks, void (*call)(void*, int), void* context);

    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace kpUtil
