// Loads a plug-in that uses the library, runs it and unloads it, again and again: the library must go with it each
// time, leaving no thread behind.
//
// On Windows the pool's threads hold the library until they have been idle for a while, so the library leaves some
// time after the plug-in has: rounds that load it again before then find it still there, and every few rounds the
// host waits for it to go, and for the process's threads and modules to be as they were before the first load.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

namespace {

#if defined(_WIN32)
// Windows lets the pool's idle threads end by themselves, holding the library until then.
constexpr bool libraryLingers = true;

// A snapshot of this process, of its threads or its modules; invalid where the system has none.
class Snapshot {
public:
    explicit Snapshot(DWORD what) : handle_(CreateToolhelp32Snapshot(what, GetCurrentProcessId())) { }
    ~Snapshot()
    {
        if (valid())
            CloseHandle(handle_);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

int threadCount()
{
    const Snapshot snapshot(TH32CS_SNAPTHREAD);
    if (!snapshot.valid())
        return -1;
    // The snapshot holds the threads of every process.
    THREADENTRY32 entry {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    return count;
}

// The files of the modules loaded in this process, sorted.
std::vector<std::filesystem::path> moduleList()
{
    std::vector<std::filesystem::path> modules;
    const Snapshot snapshot(TH32CS_SNAPMODULE);
    if (!snapshot.valid())
        return modules;
    MODULEENTRY32W entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot.get(), &entry); more; more = Module32NextW(snapshot.get(), &entry))
        modules.emplace_back(entry.szExePath);
    std::sort(modules.begin(), modules.end());
    return modules;
}

using Plugin = HMODULE;

Plugin loadPlugin(const std::filesystem::path& file)
{
    return LoadLibraryW(file.c_str());
}

void* pluginFunction(Plugin plugin, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(plugin, name));
}

void unloadPlugin(Plugin plugin)
{
    FreeLibrary(plugin);
}
#else
constexpr bool libraryLingers = false;

int threadCount()
{
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return error ? -1 : count;
}

std::vector<std::filesystem::path> moduleList()
{
    std::vector<std::filesystem::path> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* list) {
            static_cast<std::vector<std::filesystem::path>*>(list)->emplace_back(info->dlpi_name);
            return 0;
        },
        &modules);
    std::sort(modules.begin(), modules.end());
    return modules;
}

using Plugin = void*;

Plugin loadPlugin(const std::filesystem::path& file)
{
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* pluginFunction(Plugin plugin, const char* name)
{
    return dlsym(plugin, name);
}

void unloadPlugin(Plugin plugin)
{
    dlclose(plugin);
}
#endif

// What the plug-in may leave behind: the threads and the loaded modules of the process.
struct ProcessState {
    int threads = threadCount();
    std::vector<std::filesystem::path> modules = moduleList();
    bool operator==(const ProcessState&) const = default;
};

// Waits until the process is back to `before`, long enough for idle pool threads to end; false if it never is.
bool settlesTo(const ProcessState& before, ProcessState& now)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(libraryLingers ? 15 : 2);
    for (;;) {
        now = ProcessState();
        if (now == before || std::chrono::steady_clock::now() > deadline)
            return now == before;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: unload <plug-in>\n");
        return 2;
    }
    const std::filesystem::path file(argv[1]);
    constexpr int rounds = 20;
    constexpr int roundsBetweenChecks = libraryLingers ? 5 : 1;
    const ProcessState before;
    if (before.threads < 0) {
        std::fprintf(stderr, "the system does not tell the threads of the process\n");
        return 1;
    }
    for (int round = 0; round < rounds; ++round) {
        const Plugin plugin = loadPlugin(file);
        auto run = plugin ? reinterpret_cast<int (*)()>(pluginFunction(plugin, "pluginRun")) : nullptr;
        if (!run) {
            std::fprintf(stderr, "round %d: the plug-in does not load\n", round);
            return 1;
        }
        if (run() != 4) {
            std::fprintf(stderr, "round %d: the pool did not run four parts\n", round);
            return 1;
        }
        unloadPlugin(plugin);
        if ((round + 1) % roundsBetweenChecks != 0)
            continue;
        ProcessState after;
        if (!settlesTo(before, after)) {
            std::fprintf(
                stderr, "round %d: %d threads before, %d after unloading\n", round, before.threads, after.threads);
            for (const std::filesystem::path& module : after.modules)
                if (!std::binary_search(before.modules.begin(), before.modules.end(), module))
                    std::fprintf(stderr, "round %d: still loaded: %s\n", round,
                        reinterpret_cast<const char*>(module.u8string().c_str()));
            return 1;
        }
    }
    std::printf("loaded, used and unloaded %d times; %d thread(s) before and after\n", rounds, before.threads);
    return 0;
}
