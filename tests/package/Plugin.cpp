// A plug-in of a host: it uses the library, whose pool starts threads, and the host loads and unloads it.

#include <kpUtil/ThreadPool.h>

#include <atomic>

namespace {

struct Count : kpUtil::ThreadedAlg {
    std::atomic<int> runs {0};
    void compute(int, int) override { ++runs; }
};

} // namespace

#if defined(_WIN32)
#define PLUGIN_EXPORT __declspec(dllexport)
#else
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PLUGIN_EXPORT int pluginRun()
{
    kpUtil::ThreadPool::setNumThreads(4);
    Count count;
    kpUtil::ThreadPool::get().run(count);
    return count.runs;
}
