#include <kpOS/HugePages.h>

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kpOS {

namespace {

// The span of a buffer of `bytes`. No object may exceed PTRDIFF_MAX bytes, and the system's aligned allocators add
// up to a huge page of their own (some without checking the sum), so larger sizes are refused here.
std::size_t wholeHugePages(std::size_t bytes)
{
    if (bytes > std::size_t(PTRDIFF_MAX) - 2 * hugePageSize)
        throw std::bad_alloc();
    return (bytes + hugePageSize - 1) & ~(hugePageSize - 1);
}

} // namespace

#if defined(__linux__)

HugePageMemory::HugePageMemory(std::size_t bytes)
{
    if (bytes == 0)
        return;
    const std::size_t span = wholeHugePages(bytes);
    // One huge page more than the span, so that an aligned span lies within; the rest is given back at once.
    const std::size_t mapped = span + hugePageSize;
    void* const start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t lead = ((address + hugePageSize - 1) & ~std::uintptr_t(hugePageSize - 1)) - address;
    std::byte* const aligned = static_cast<std::byte*>(start) + lead;
    if (lead > 0)
        munmap(start, lead);
    if (mapped > lead + span)
        munmap(aligned + span, mapped - (lead + span));
    // Only a hint: a system without huge pages to spare leaves the mapping as it is.
    madvise(aligned, span, MADV_HUGEPAGE);
    data_ = aligned;
    span_ = span;
}

HugePageMemory::~HugePageMemory()
{
    if (data_)
        munmap(data_, span_);
}

#else

HugePageMemory::HugePageMemory(std::size_t bytes)
{
    if (bytes == 0)
        return;
    const std::size_t span = wholeHugePages(bytes);
    data_ = static_cast<std::byte*>(::operator new(span, std::align_val_t(hugePageSize)));
    span_ = span;
}

HugePageMemory::~HugePageMemory()
{
    if (data_)
        ::operator delete(data_, std::align_val_t(hugePageSize));
}

#endif

} // namespace kpOS
