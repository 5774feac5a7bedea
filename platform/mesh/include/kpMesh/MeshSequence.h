#pragma once

#include <kp/Vector.h>
#include <kpMesh/Array.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <span>

namespace kpGeom {

/// A list of index sequences (boundary loops, lines, line strips, polygons, triangle strips and fans), stored as
/// one array of points, all sequences one after another, and one array of lengths. The sequence count is the
/// count of the lengths.
///
/// Two lookup tables are derived on demand and kept until the sequence changes: the start table (for each
/// sequence a pointer to its first point) and the offset table (for each sequence the index of its first point,
/// the sum of the lengths before it). Their first use builds them, also through a const reference; building is
/// guarded, so readers on several threads may ask at once. Writers get the arrays through `writePoints` and
/// `writeLengths`, which drop both tables; the lengths must sum to the point count again before the tables are
/// asked for (`wellFormed`).
///
/// Iterating the sequence, or `operator[]`, gives each sequence as a span of its points.
template <class T> class MeshSequenceBase {
public:
    using Points = std::span<const T>;

    /// Walks the sequences in order without using the tables.
    class const_iterator {
    public:
        using value_type = Points;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        const_iterator() = default;
        Points operator*() const { return Points(points_ + offset_, static_cast<std::size_t>(lengths_[index_])); }
        const_iterator& operator++()
        {
            offset_ += lengths_[index_++];
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

    private:
        friend class MeshSequenceBase;
        const_iterator(const T* points, const int* lengths, int index)
            : points_(points), lengths_(lengths), index_(index)
        {
        }

        const T* points_ = nullptr;
        const int* lengths_ = nullptr;
        int index_ = 0;
        std::ptrdiff_t offset_ = 0;
    };
    using iterator = const_iterator;

    MeshSequenceBase() = default;

    /// One sequence per inner vector, in order.
    explicit MeshSequenceBase(const kp::vector<kp::vector<T>>& sequences)
    {
        std::ptrdiff_t total = 0;
        for (const auto& sequence : sequences)
            total += sequence.size();
        assert(total <= INT_MAX);
        lengths_.setSize(sequences.size());
        points_.setSize(static_cast<int>(total));
        int offset = 0;
        for (int i = 0; i < sequences.size(); ++i) {
            lengths_[i] = sequences[i].size();
            std::copy(sequences[i].begin(), sequences[i].end(), points_.begin() + offset);
            offset += lengths_[i];
        }
    }

    /// Copies the points and lengths; the tables start empty.
    MeshSequenceBase(const MeshSequenceBase& other)
    {
        points_ = other.points_;
        lengths_ = other.lengths_;
    }

    /// Takes the source's contents and leaves it empty.
    MeshSequenceBase(MeshSequenceBase&& other) noexcept { swap(other); }

    /// The target gets a copy of the points and lengths, and empty tables.
    MeshSequenceBase& operator=(const MeshSequenceBase& other)
    {
        if (this != &other) {
            MeshSequenceBase copy(other);
            swap(copy);
        }
        return *this;
    }

    /// Exchanges the contents with the source (as `swap` does).
    MeshSequenceBase& operator=(MeshSequenceBase&& other) noexcept
    {
        swap(other);
        return *this;
    }

    virtual ~MeshSequenceBase() = default;

    int size() const { return lengths_.size(); }
    bool empty() const { return lengths_.size() == 0; }
    /// The number of points of sequence i.
    int length(int i) const { return lengths_[i]; }

    /// The points of sequence i; builds the start table on first use.
    Points operator[](int i) const { return Points(getStarts()[i], static_cast<std::size_t>(lengths_[i])); }

    const_iterator begin() const { return const_iterator(points_.data(), lengths_.data(), 0); }
    const_iterator end() const { return const_iterator(points_.data(), lengths_.data(), lengths_.size()); }

    /// The points of all sequences, one after another.
    const Array<T>& points() const { return points_; }
    /// The number of points of each sequence.
    const Array<int>& lengths() const { return lengths_; }

    /// The points for writing; drops both tables first.
    Array<T>& writePoints()
    {
        invalidate();
        return points_;
    }
    /// The lengths for writing; drops both tables first.
    Array<int>& writeLengths()
    {
        invalidate();
        return lengths_;
    }

    /// True when no length is negative and the lengths sum to the point count. Linear.
    bool wellFormed() const
    {
        std::ptrdiff_t total = 0;
        for (int length : lengths_) {
            if (length < 0)
                return false;
            total += length;
        }
        return total == points_.size();
    }

    /// For each sequence a pointer to its first point inside `points()`; empty when there are no sequences.
    /// Built on first use (linear), then kept until the sequence changes. Requires `wellFormed()`.
    const Array<const T*>& getStarts() const
    {
        if (!lengths_.empty() && !startsBuilt_.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(buildMutex_);
            if (!startsBuilt_.load(std::memory_order_relaxed)) {
                computeStarts();
                startsBuilt_.store(true, std::memory_order_release);
            }
        }
        return starts_;
    }

    /// For each sequence the index of its first point in `points()`; empty when there are no sequences.
    /// Built on first use (linear), then kept until the sequence changes. Requires `wellFormed()`.
    const Array<int>& getOffsets() const
    {
        if (!lengths_.empty() && !offsetsBuilt_.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(buildMutex_);
            if (!offsetsBuilt_.load(std::memory_order_relaxed)) {
                computeOffsets();
                offsetsBuilt_.store(true, std::memory_order_release);
            }
        }
        return offsets_;
    }

    /// Drops both tables. Writers that hold on to the arrays of `writePoints` or `writeLengths` call it again
    /// before they change them after a table was asked for.
    void invalidate()
    {
        starts_.setSize(0);
        offsets_.setSize(0);
        startsBuilt_.store(false, std::memory_order_relaxed);
        offsetsBuilt_.store(false, std::memory_order_relaxed);
    }

    /// Exchanges points, lengths and both tables; costs nothing. A start table keeps pointing into the points
    /// it was built for, since the storage moves with them.
    void swap(MeshSequenceBase& other) noexcept
    {
        if (this == &other)
            return;
        points_.swap(other.points_);
        lengths_.swap(other.lengths_);
        starts_.swap(other.starts_);
        offsets_.swap(other.offsets_);
        swapFlags(startsBuilt_, other.startsBuilt_);
        swapFlags(offsetsBuilt_, other.offsetsBuilt_);
    }
    friend void swap(MeshSequenceBase& a, MeshSequenceBase& b) { a.swap(b); }

    /// The same points and the same lengths.
    friend bool operator==(const MeshSequenceBase& a, const MeshSequenceBase& b)
    {
        return a.lengths_ == b.lengths_ && a.points_ == b.points_;
    }

protected:
    /// Fills the start table: start i is the address of the point at the sum of the lengths before i.
    void computeStarts() const
    {
        assert(wellFormed());
        starts_.setSize(lengths_.size());
        const T* next = points_.data();
        for (int i = 0; i < lengths_.size(); ++i) {
            starts_[i] = next;
            next += lengths_[i];
        }
    }

    /// Fills the offset table: entry i is the sum of the lengths before i.
    void computeOffsets() const
    {
        assert(wellFormed());
        offsets_.setSize(lengths_.size());
        int next = 0;
        for (int i = 0; i < lengths_.size(); ++i) {
            offsets_[i] = next;
            next += lengths_[i];
        }
    }

private:
    static void swapFlags(std::atomic<bool>& a, std::atomic<bool>& b)
    {
        const bool saved = a.load(std::memory_order_relaxed);
        a.store(b.load(std::memory_order_relaxed), std::memory_order_relaxed);
        b.store(saved, std::memory_order_relaxed);
    }

    // Both without allocator, so that exchanging them moves their storage.
    Array<T> points_;
    Array<int> lengths_;
    mutable Array<const T*> starts_;
    mutable Array<int> offsets_;
    mutable std::atomic<bool> startsBuilt_ {false};
    mutable std::atomic<bool> offsetsBuilt_ {false};
    mutable std::mutex buildMutex_;
};

/// Index sequences of a mesh with int points: its line strips, polygons, strips and fans, boundary loops.
class MeshSequence : public MeshSequenceBase<int> {
public:
    MeshSequence() = default;
    /// One sequence per inner vector, in order.
    explicit MeshSequence(const kp::vector<kp::vector<int>>& sequences) : MeshSequenceBase<int>(sequences) { }
};

/// Triangle strips with 16-bit points, as a renderer keeps them.
class MeshSequenceShort : public MeshSequenceBase<std::uint16_t> {
public:
    MeshSequenceShort() = default;
    /// One sequence per inner vector, in order.
    explicit MeshSequenceShort(const kp::vector<kp::vector<std::uint16_t>>& sequences)
        : MeshSequenceBase<std::uint16_t>(sequences)
    {
    }
};

} // namespace kpGeom
