#include "System.h"

#include <system_error>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <thread>
#endif

namespace kpOS {

#if defined(_WIN32)
struct PoolThread::Handle {
    std::function<void()> work;
    HMODULE library = nullptr;
};

namespace {

DWORD WINAPI runPoolThread(void* argument)
{
    std::unique_ptr<PoolThread::Handle> handle(static_cast<PoolThread::Handle*>(argument));
    handle->work();
    const HMODULE library = handle->library;
    handle.reset();
    // Ends the thread and gives up its hold on the library in one call, so that no code of the library runs
    // after the library may be gone.
    FreeLibraryAndExitThread(library, 0);
}

} // namespace

PoolThread::PoolThread(std::function<void()> work)
{
    auto handle = std::make_unique<Handle>();
    handle->work = std::move(work);
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&runPoolThread), &handle->library))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "kpOS::PoolThread");
    const HMODULE library = handle->library;
    const HANDLE thread = CreateThread(nullptr, 0, runPoolThread, handle.get(), 0, nullptr);
    if (!thread) {
        const DWORD error = GetLastError();
        FreeLibrary(library);
        throw std::system_error(static_cast<int>(error), std::system_category(), "kpOS::PoolThread");
    }
    // The thread owns its start record from here on.
    handle.release();
    CloseHandle(thread);
}

void PoolThread::join() { }
#else
struct PoolThread::Handle {
    std::thread thread;
};

PoolThread::PoolThread(std::function<void()> work) : handle_(std::make_unique<Handle>())
{
    handle_->thread = std::thread(std::move(work));
}

void PoolThread::join()
{
    if (handle_ && handle_->thread.joinable())
        handle_->thread.join();
}
#endif

PoolThread::PoolThread(PoolThread&&) noexcept = default;
PoolThread& PoolThread::operator=(PoolThread&&) noexcept = default;

PoolThread::~PoolThread()
{
#if !defined(_WIN32)
    if (handle_ && handle_->thread.joinable())
        handle_->thread.detach();
#endif
}

} // namespace kpOS
