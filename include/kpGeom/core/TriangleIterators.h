#pragma once

#include <kp/Reference.h>
#include <kpMesh/MeshSequence.h>

#include <cassert>
#include <cstdint>

// Cursors over the triangles of index data that they do not copy. Both have one interface (`get`, `next`,
// `valid`, `numTri`, `seek`, `clone`), so that an algorithm written once as a template over the cursor type runs
// over either source; a parallel caller gives each thread a `clone` placed with `seek`.
//
// A cursor reads arrays that belong to its source, which must outlive it and stay unchanged while it is used. One
// cursor is used by one thread at a time; clones of one cursor may be read and advanced on several threads at once.

namespace kpGeom {

/// The triangles of a plain array of index triples: triangle t has the corners 3t, 3t + 1 and 3t + 2.
class RawTriIterator : public kp::ReferenceCount {
public:
    /// Starts on triangle 0 of the `numTriangles` triangles of `indices`.
    RawTriIterator(int numTriangles, const int* indices) : indices_(indices), numTriangles_(numTriangles) { }
    RawTriIterator(const RawTriIterator&) = default;
    RawTriIterator(RawTriIterator&&) = default;
    RawTriIterator& operator=(const RawTriIterator&) = default;
    RawTriIterator& operator=(RawTriIterator&&) = default;

    /// The corners of the current triangle; requires `valid()`.
    void get(int& a, int& b, int& c) const
    {
        assert(valid());
        const int* corners = indices_ + 3 * static_cast<std::ptrdiff_t>(current_);
        a = corners[0];
        b = corners[1];
        c = corners[2];
    }
    void get(unsigned int& a, unsigned int& b, unsigned int& c) const
    {
        int ia, ib, ic;
        get(ia, ib, ic);
        a = static_cast<unsigned int>(ia);
        b = static_cast<unsigned int>(ib);
        c = static_cast<unsigned int>(ic);
    }

    void next() { ++current_; }
    bool valid() const { return current_ >= 0 && current_ < numTriangles_; }
    int numTri() const { return numTriangles_; }
    /// Moves to triangle t; a t outside [0, numTri()) leaves the cursor not valid.
    void seek(int t) { current_ = t; }

    /// A new cursor at the same triangle.
    kp::Reference<RawTriIterator> clone() const { return kp::Reference<RawTriIterator>(new RawTriIterator(*this)); }

private:
    const int* indices_;
    int numTriangles_;
    int current_ = 0;
};

/// The triangles of the triangle strips of a `MeshSequenceShort`, strip after strip. Triangle k of a strip of
/// points p0 ... p(L-1) is (pk, pk+1, pk+2) for even k and (pk+1, pk, pk+2) for odd k, so that every triangle has
/// the winding of the strip's first one. A strip of L points holds L - 2 triangles; a strip of fewer than three
/// points holds none and is passed over.
///
/// Construction reads the strip lengths once (linear in the strips); a step costs nothing. `seek` builds the offset
/// table of the sequence if it has none yet (see `MeshSequenceBase::getOffsets`), which is safe from several threads.
class ShortTriStripIterator : public kp::ReferenceCount {
public:
    /// Starts on the first triangle of the strips of `strips`.
    explicit ShortTriStripIterator(const MeshSequenceShort& strips)
        : strips_(&strips),
          points_(strips.points().data()),
          lengths_(strips.lengths().data()),
          numStrips_(strips.size())
    {
        for (int s = 0; s < numStrips_; ++s) {
            numTriangles_ += lengths_[s] > 2 ? lengths_[s] - 2 : 0;
            shortStrips_ = shortStrips_ || lengths_[s] < 2;
        }
        enterNextStrip();
    }
    ShortTriStripIterator(const ShortTriStripIterator&) = default;
    ShortTriStripIterator(ShortTriStripIterator&&) = default;
    ShortTriStripIterator& operator=(const ShortTriStripIterator&) = default;
    ShortTriStripIterator& operator=(ShortTriStripIterator&&) = default;

    /// The corners of the current triangle; requires `valid()`.
    void get(int& a, int& b, int& c) const
    {
        assert(valid());
        const int first = flip_ ? position_ - 1 : position_ - 2;
        const int second = flip_ ? position_ - 2 : position_ - 1;
        a = points_[first];
        b = points_[second];
        c = points_[position_];
    }
    void get(unsigned int& a, unsigned int& b, unsigned int& c) const
    {
        int ia, ib, ic;
        get(ia, ib, ic);
        a = static_cast<unsigned int>(ia);
        b = static_cast<unsigned int>(ib);
        c = static_cast<unsigned int>(ic);
    }

    void next()
    {
        if (++position_ < end_)
            flip_ = !flip_;
        else
            enterNextStrip();
    }
    bool valid() const { return strip_ < numStrips_; }
    /// The number of triangles of all strips.
    int numTri() const { return numTriangles_; }

    /// Moves to triangle t of all strips, counted from 0; a t outside [0, numTri()) leaves the cursor not valid.
    /// Logarithmic in the strip count (linear when a strip has fewer than two points).
    void seek(int t)
    {
        const Array<int>& offsets = strips_->getOffsets();
        int first = 0;
        const int strip = shortStrips_ ? findStripByWalk(t, first) : findStripByBisection(t, offsets, first);
        if (strip < 0) {
            strip_ = numStrips_;
            return;
        }
        strip_ = strip;
        position_ = offsets[strip] + (t - first) + 2;
        end_ = offsets[strip] + lengths_[strip];
        flip_ = ((position_ - offsets[strip]) & 1) != 0;
    }

    /// A new cursor at the same triangle.
    kp::Reference<ShortTriStripIterator> clone() const
    {
        return kp::Reference<ShortTriStripIterator>(new ShortTriStripIterator(*this));
    }

private:
    /// Moves to the first triangle of the next strip that has one, or past the last strip.
    void enterNextStrip()
    {
        flip_ = false;
        while (++strip_ < numStrips_) {
            position_ = end_ + 2;
            end_ += lengths_[strip_];
            if (position_ < end_)
                return;
        }
    }

    /// The strip that holds triangle t, and in `first` its first triangle, when every strip has at least two
    /// points, so that strip s starts at triangle offsets[s] - 2s; -1 when no strip holds t.
    int findStripByBisection(int t, const Array<int>& offsets, int& first) const
    {
        int lo = 0;
        int hi = numStrips_ - 1;
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            first = offsets[mid] - 2 * mid;
            if (t < first)
                hi = mid - 1;
            else if (t > first + lengths_[mid] - 3)
                lo = mid + 1;
            else
                return mid;
        }
        return -1;
    }

    /// The same by counting the triangles of every strip before it.
    int findStripByWalk(int t, int& first) const
    {
        first = 0;
        for (int s = 0; s < numStrips_; ++s) {
            const int count = lengths_[s] > 2 ? lengths_[s] - 2 : 0;
            if (t >= first && t < first + count)
                return s;
            first += count;
        }
        return -1;
    }

    const MeshSequenceShort* strips_;
    const std::uint16_t* points_;
    const int* lengths_;
    int numStrips_;
    int numTriangles_ = 0;
    // Whether a strip has fewer than two points, which breaks the shortcut from point offsets to triangles.
    bool shortStrips_ = false;
    int strip_ = -1;
    // One past the last point of the current strip, in the whole point array.
    int end_ = 0;
    // The third corner of the current triangle, in the whole point array.
    int position_ = 0;
    // Set on the odd triangles of a strip.
    bool flip_ = false;
};

} // namespace kpGeom
