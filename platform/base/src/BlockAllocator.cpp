/*
 * Carves equal slots out of larger blocks, which are chained through a header at their start. A
 * new block hands out its first slot at once and leaves the rest between `unused_` and
 * `blockEnd_`. `releaseAll` walks the chain and frees whole blocks, running no destructors for
 * objects still in slots.
 */
#include <kp/BlockAllocator.h>
#include <kp/TypeUtil.h>

#include <algorithm>
#include <cassert>
#include <utility>

namespace kp {

BlockAllocator::BlockAllocator(int slotSize, int slotsPerBlock, int alignment) noexcept
    : slotsPerBlock_(slotsPerBlock), alignment_(std::max(alignment, static_cast<int>(alignof(FreeSlot))))
{
    // The alignment must be a power of two. With alignment 8, a slot of 20 bytes takes 24, so
    // neighbouring slots stay aligned.
    assert(slotSize > 0 && slotsPerBlock > 0 && (alignment & (alignment - 1)) == 0);
    // A free slot holds the link to the next one.
    slotSize_ = static_cast<int>(typeUtil::roundUp(std::max<std::size_t>(slotSize, sizeof(FreeSlot)), alignment_));
}

BlockAllocator::~BlockAllocator()
{
    releaseAll();
}

BlockAllocator::BlockAllocator(BlockAllocator&& other) noexcept
    : slotSize_(other.slotSize_), slotsPerBlock_(other.slotsPerBlock_), alignment_(other.alignment_)
{
    // The sizes were copied first, so `other` keeps a valid layout after the swap.
    swap(other);
}

BlockAllocator& BlockAllocator::operator=(BlockAllocator&& other) noexcept
{
    if (this != &other) {
        // Emptying this allocator first means `other` receives no blocks from the swap.
        releaseAll();
        swap(other);
    }
    return *this;
}

void BlockAllocator::releaseAll() noexcept
{
    while (blocks_) {
        // The link lies inside the block, so it is read before the block is freed.
        Block* next = blocks_->next;
        typeUtil::deallocate(blocks_, static_cast<std::size_t>(alignment_));
        blocks_ = next;
    }
    freeSlots_ = nullptr;
    unused_ = nullptr;
    blockEnd_ = nullptr;
}

void BlockAllocator::swap(BlockAllocator& other) noexcept
{
    std::swap(blocks_, other.blocks_);
    std::swap(freeSlots_, other.freeSlots_);
    std::swap(unused_, other.unused_);
    std::swap(blockEnd_, other.blockEnd_);
    std::swap(slotSize_, other.slotSize_);
    std::swap(slotsPerBlock_, other.slotsPerBlock_);
    std::swap(alignment_, other.alignment_);
}

void* BlockAllocator::allocateFromNewBlock()
{
    const std::size_t slotBytes = static_cast<std::size_t>(slotSize_) * static_cast<std::size_t>(slotsPerBlock_);
    void* storage =
        typeUtil::allocate(static_cast<std::size_t>(headerSize()) + slotBytes, static_cast<std::size_t>(alignment_));
    Block* block = static_cast<Block*>(storage);
    block->next = blocks_;
    blocks_ = block;
    char* first = static_cast<char*>(storage) + headerSize();
    // With one slot per block this equals `blockEnd_`, so nothing is left over.
    unused_ = first + slotSize_;
    blockEnd_ = first + slotBytes;
    return first;
}

int BlockAllocator::headerSize() const
{
    return static_cast<int>(typeUtil::roundUp(sizeof(Block), alignment_));
}

} // namespace kp
