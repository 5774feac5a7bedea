/*
 * Checks the memory blocks made of huge pages and the scratch arrays that use them from a certain
 * size on. The tests cover rounding up to whole pages, alignment, the handing over of a block by
 * moving, and sizes that can't be had.
 */
#include <kpOS/HugePages.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using kpOS::HugePageMemory;
using kpOS::hugePageSize;
using kpOS::ScratchArray;

bool alignedTo(const void* p, std::size_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % alignment == 0;
}

TEST(HugePageMemory, HoldsWholeAlignedHugePagesThatCanAllBeWritten)
{
    struct Case {
        std::size_t asked, held;
    };
    // Sizes are rounded up to whole pages: one byte more than a page takes two, and three bytes
    // less than five pages takes five.
    const Case cases[] = {
        {1, hugePageSize},
        {hugePageSize, hugePageSize},
        {hugePageSize + 1, 2 * hugePageSize},
        {5 * hugePageSize - 3, 5 * hugePageSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const HugePageMemory memory(c.asked);
        ASSERT_NE(memory.data(), nullptr);
        EXPECT_TRUE(alignedTo(memory.data(), hugePageSize));
        EXPECT_EQ(memory.size(), c.held);
        // Writes the rounded size, not the size asked for, so the tail of the last page must be
        // usable as well.
        std::memset(memory.data(), 0xa5, memory.size());
        EXPECT_EQ(memory.data()[memory.size() - 1], std::byte {0xa5});
    }
    const HugePageMemory none(0);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.size(), 0u);
}

TEST(HugePageMemory, MovesItsMappingAndRefusesAnImpossibleSize)
{
    HugePageMemory first(hugePageSize);
    std::byte* const block = first.data();
    block[0] = std::byte {7};
    HugePageMemory second(std::move(first));
    EXPECT_EQ(first.data(), nullptr);
    EXPECT_EQ(first.size(), 0u);
    EXPECT_EQ(second.data(), block);
    // The block that `second` held before is freed by the assignment; the moved one stays.
    HugePageMemory third(3 * hugePageSize);
    third = std::move(second);
    EXPECT_EQ(third.data(), block);
    // The size must move along with the pointer: third held three pages before and now reports
    // one.
    EXPECT_EQ(third.size(), hugePageSize);
    EXPECT_EQ(third.data()[0], std::byte {7});

    // SIZE_MAX can't be rounded up within size_t. A wrapped result would look like a small
    // request, so it has to be refused.
    EXPECT_THROW(HugePageMemory(SIZE_MAX), std::bad_alloc);
    EXPECT_THROW(HugePageMemory(std::size_t(PTRDIFF_MAX)), std::bad_alloc);
}

TEST(ScratchArray, TakesHugePagesOnlyWhenLarge)
{
    struct Record {
        double x, y;
    };
    // The element count at which the array's bytes reach hugeFrom; the counts just below and above
    // it are tried too.
    const std::size_t large = ScratchArray<Record>::hugeFrom / sizeof(Record);
    for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(1000), large - 1, large, large + 1}) {
        SCOPED_TRACE(n);
        ScratchArray<Record> array(n);
        EXPECT_EQ(array.size(), n);
        EXPECT_EQ(array.data() == nullptr, n == 0);
        EXPECT_TRUE(alignedTo(array.data(), alignof(Record)));
        // Below the limit nothing is checked about page alignment, since an ordinary block may
        // have it by chance.
        if (n >= large) {
            EXPECT_TRUE(alignedTo(array.data(), hugePageSize));
        }
        for (std::size_t i = 0; i < n; ++i)
            array[i] = {double(i), -double(i)};
        if (n > 0) {
            EXPECT_EQ(array[n - 1].y, -double(n - 1));
        }

        ScratchArray<Record> moved(std::move(array));
        EXPECT_EQ(moved.size(), n);
        EXPECT_EQ(array.data(), nullptr);
        EXPECT_EQ(array.size(), 0u);
        if (n > 0) {
            EXPECT_EQ(moved[n - 1].x, double(n - 1));
        }
    }
    // With 16 bytes per record this count needs about twice what size_t can express, so the
    // multiplication itself must be guarded.
    EXPECT_THROW(ScratchArray<Record>(SIZE_MAX / 8), std::bad_alloc);
}

} // namespace
