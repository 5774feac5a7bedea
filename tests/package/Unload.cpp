// Loads a plug-in that uses the library, runs it and unloads it, again and again: the library must go with it each
// time, leaving no thread behind.

#include <cstdio>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// The threads of this process, where the system tells; -1 where it does not.
int threadCount()
{
#if defined(_WIN32)
    return -1;
#else
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return error ? -1 : count;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: unload <plug-in>\n");
        return 2;
    }
    constexpr int rounds = 20;
    const int threadsBefore = threadCount();
    for (int round = 0; round < rounds; ++round) {
#if defined(_WIN32)
        HMODULE plugin = LoadLibraryA(argv[1]);
        auto run = plugin ? reinterpret_cast<int (*)()>(GetProcAddress(plugin, "pluginRun")) : nullptr;
#else
        void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
        auto run = plugin ? reinterpret_cast<int (*)()>(dlsym(plugin, "pluginRun")) : nullptr;
#endif
        if (!run) {
            std::fprintf(stderr, "round %d: the plug-in does not load\n", round);
            return 1;
        }
        if (run() != 4) {
            std::fprintf(stderr, "round %d: the pool did not run four parts\n", round);
            return 1;
        }
#if defined(_WIN32)
        FreeLibrary(plugin);
#else
        dlclose(plugin);
#endif
    }
    const int threadsAfter = threadCount();
    if (threadsAfter != threadsBefore) {
        std::fprintf(stderr, "%d threads before, %d after unloading\n", threadsBefore, threadsAfter);
        return 1;
    }
    std::printf("loaded, used and unloaded %d times; %d thread(s) before and after\n", rounds, threadsAfter);
    return 0;
}
