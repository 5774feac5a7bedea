/*
 * Maps indices of a domain to new indices or to a deleted mark, and inverts such maps into sets of
 * source indices.
 */
#include <kpMesh/Remap.h>

#include <kpMesh/ArrayOfSets.h>
#include <kpMesh/BitVector.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

void requireCount(int count, const char* operation, const char* argument)
{
    if (count < 0)
        throw std::invalid_argument(std::string(operation) + ": negative " + argument);
}

} // namespace

Remap::Remap(int domain, int range)
{
    resize(domain, range);
}

Remap::~Remap() = default;

void Remap::resize(int domain, int range)
{
    // Both counts are checked before either member changes. Any earlier mapping is lost, as every
    // entry becomes deleted.
    requireCount(domain, "Remap::resize", "domain");
    requireCount(range, "Remap::resize", "range");
    entries_.assign(domain, deleted);
    range_ = range;
}

void Remap::setRange(int range)
{
    requireCount(range, "Remap::setRange", "range");
    // The entries are not compared with the new range.
    range_ = range;
}

void Remap::setSequential()
{
    std::iota(entries_.begin(), entries_.end(), 0);
    range_ = entries_.size();
}

void Remap::setDeleteMap(const BitVector& deletedBits)
{
    entries_.resize(deletedBits.size());
    int next = 0;
    // Survivors are numbered densely in order: with only bit 1 set of four, the entries are 0,
    // deleted, 1, 2 and the range is 3.
    for (int i = 0; i < deletedBits.size(); ++i)
        entries_[i] = deletedBits.test(i) ? deleted : next++;
    range_ = next;
}

bool invertRemap(const Remap& map, ArrayOfSets& result)
{
    if (map.domain() == 0) {
        ArrayOfSets empty;
        result.swap(empty);
        return true;
    }
    kp::vector<int> pairs;
    int largest = 0;
    for (int i = 0; i < map.domain(); ++i) {
        const int v = map(i);
        if (v < 0)
            continue;
        pairs.push_back(v);
        pairs.push_back(i);
        largest = std::max(largest, v);
    }
    // With every entry negative, result is left untouched; an empty domain instead empties it and
    // succeeds.
    if (pairs.empty())
        return false;
    // The set count comes from the largest entry, not the map's range. Entries 2, -1, 0, 2 give
    // the pairs (2,0), (0,2), (2,3) and three sets.
    result.assignFromPairs(largest + 1, pairs.size() / 2, pairs.data());
    return true;
}

} // namespace kpGeom
