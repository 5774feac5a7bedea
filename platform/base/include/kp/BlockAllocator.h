#pragma once

#include <kp/Export.h>

#include <cstddef>

namespace kp {

/// Hands out slots of one size from blocks of a fixed number of slots: the nodes of an ordered tree.
///
/// A slot that is given back is reused by the next allocation; blocks are released only by `releaseAll` and
/// the destructor. Allocating is constant time and allocates memory once per block. Creating an allocator
/// allocates nothing. Not thread-safe.
class KPGEOM_API BlockAllocator {
public:
    /// Slots of at least `slotSize` bytes aligned to `alignment` (a power of two), `slotsPerBlock` to a block.
    BlockAllocator(int slotSize, int slotsPerBlock, int alignment = alignof(std::max_align_t)) noexcept;
    ~BlockAllocator();

    BlockAllocator(BlockAllocator&& other) noexcept;
    BlockAllocator& operator=(BlockAllocator&& other) noexcept;
    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;

    /// Raw storage for one slot.
    void* allocate()
    {
        if (freeSlots_) {
            FreeSlot* slot = freeSlots_;
            freeSlots_ = slot->next;
            return slot;
        }
        if (unused_ != blockEnd_) {
            void* slot = unused_;
            unused_ += slotSize_;
            return slot;
        }
        return allocateFromNewBlock();
    }

    /// Gives back a slot from this allocator.
    void deallocate(void* slot) noexcept
    {
        FreeSlot* freed = static_cast<FreeSlot*>(slot);
        freed->next = freeSlots_;
        freeSlots_ = freed;
    }

    /// Releases every block: every slot handed out so far becomes invalid.
    void releaseAll() noexcept;

    void swap(BlockAllocator& other) noexcept;

    int slotSize() const { return slotSize_; }

private:
    struct FreeSlot {
        FreeSlot* next;
    };
    struct Block {
        Block* next;
    };

    void* allocateFromNewBlock();
    int headerSize() const;

    Block* blocks_ = nullptr;
    FreeSlot* freeSlots_ = nullptr;
    char* unused_ = nullptr;
    char* blockEnd_ = nullptr;
    int slotSize_;
    int slotsPerBlock_;
    int alignment_;
};

} // namespace kp
