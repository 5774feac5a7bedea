#include <kpUtil/CircularRange.h>

#include <algorithm>
#include <cassert>

namespace kpUtil {

namespace {

int wrap(int index, int n)
{
    return index % n;
}

// Offset of `index` going forward from `start` on a circle of n, in [0, n).
int forwardOffset(int start, int index, int n)
{
    return index >= start ? index - start : index + n - start;
}

CircularRange arc(int start, int length, int n)
{
    if (length >= n)
        return CircularRange(0, n - 1, n);
    return CircularRange(start, wrap(start + length - 1, n), n);
}

// The common indices of two arcs that are neither empty nor whole: none, one piece, or two pieces where they
// overlap at both ends. The piece that starts at a's first index comes first.
int commonPieces(const CircularRange& a, const CircularRange& b, CircularRange (&pieces)[2])
{
    const int n = a.n();
    const int sa = a.size();
    const int sb = b.size();
    int count = 0;
    const int aStartInB = forwardOffset(b.first(), a.first(), n);
    if (aStartInB < sb)
        pieces[count++] = arc(a.first(), std::min(sa, sb - aStartInB), n);
    const int bStartInA = forwardOffset(a.first(), b.first(), n);
    if (bStartInA < sa && bStartInA != 0)
        pieces[count++] = arc(b.first(), std::min(sb, sa - bStartInA), n);
    // When b begins inside a and also covers a's start, the second piece lies inside the first.
    if (count == 2 && pieces[0].contains(pieces[1]))
        count = 1;
    return count;
}

bool byFirst(const CircularRange& a, const CircularRange& b)
{
    return a.first() < b.first();
}

} // namespace

CircularRange::CircularRange(int first, int last, int n) : first_(first), last_(last), n_(n)
{
    assert(n > 0 && first >= 0 && first < n && last >= 0 && last < n);
    if (wrap(last + 1, n) == first) {
        first_ = 0;
        last_ = n - 1;
    }
}

bool CircularRange::contains(int index) const
{
    return !empty() && index >= 0 && index < n_ && offset(index) < size();
}

bool CircularRange::contains(const CircularRange& other) const
{
    if (other.empty())
        return true;
    if (empty())
        return false;
    if (isWhole())
        return true;
    if (other.isWhole())
        return false;
    return offset(other.first_) + other.size() <= size();
}

bool CircularRange::merge(const CircularRange& other)
{
    if (other.empty())
        return !empty();
    if (empty()) {
        *this = other;
        return true;
    }
    assert(n_ == other.n_);
    const int sa = size();
    const int sb = other.size();
    // `other` begins inside this range or right after it: the union begins at our first index.
    const int otherStart = offset(other.first_);
    if (otherStart <= sa) {
        *this = arc(first_, std::max(sa, otherStart + sb), n_);
        return true;
    }
    const int ourStart = forwardOffset(other.first_, first_, n_);
    if (ourStart <= sb) {
        *this = arc(other.first_, std::max(sb, ourStart + sa), n_);
        return true;
    }
    return false;
}

bool CircularRange::intersect(const CircularRange& other)
{
    if (empty() || other.empty()) {
        *this = CircularRange();
        n_ = std::max(n_, other.n_);
        return false;
    }
    assert(n_ == other.n_);
    if (other.isWhole())
        return true;
    if (isWhole()) {
        *this = other;
        return true;
    }
    CircularRange pieces[2];
    const int count = commonPieces(*this, other, pieces);
    if (count == 0) {
        const int n = n_;
        *this = CircularRange();
        n_ = n;
        return false;
    }
    *this = (count == 2 && pieces[1].size() > pieces[0].size()) ? pieces[1] : pieces[0];
    return true;
}

CircularRange CircularRange::firstHalf() const
{
    if (empty())
        return *this;
    const int half = (size() + 1) / 2;
    return CircularRange(first_, wrap(first_ + half - 1, n_), n_);
}

CircularRange CircularRange::secondHalf() const
{
    if (empty())
        return *this;
    const int half = (size() + 1) / 2;
    return CircularRange(wrap(first_ + size() - half, n_), last_, n_);
}

void merge(kp::vector<CircularRange>& set, const CircularRange& range)
{
    if (range.empty())
        return;
    CircularRange joined = range;
    // Joining may make the range reach others that it did not touch before, so repeat until nothing joins.
    for (bool joinedAny = true; joinedAny;) {
        joinedAny = false;
        for (int i = 0; i < set.size();) {
            if (joined.merge(set[i])) {
                set.erase(set.begin() + i);
                joinedAny = true;
            } else {
                ++i;
            }
        }
    }
    set.insert(std::upper_bound(set.begin(), set.end(), joined, byFirst), joined);
}

void subtract(kp::vector<CircularRange>& set, const CircularRange& range)
{
    if (range.empty() || set.empty())
        return;
    if (range.isWhole()) {
        set.clear();
        return;
    }
    const int n = range.n();
    const CircularRange rest(wrap(range.last() + 1, n), wrap(range.first() + n - 1, n), n);
    kp::vector<CircularRange> kept;
    for (const CircularRange& piece : set) {
        if (piece.isWhole()) {
            kept.push_back(rest);
            continue;
        }
        CircularRange pieces[2];
        const int count = commonPieces(piece, rest, pieces);
        for (int k = 0; k < count; ++k)
            kept.push_back(pieces[k]);
    }
    std::sort(kept.begin(), kept.end(), byFirst);
    set.swap(kept);
}

} // namespace kpUtil
