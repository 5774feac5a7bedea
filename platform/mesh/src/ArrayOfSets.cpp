/*
 * Keeps many sets of ints in two arrays, elements and starts, where set s takes the elements from
 * starts[s] up to but not including starts[s + 1]. Both builders check their input, count the
 * elements of each set, turn the counts into starts and then place the elements through a second
 * copy of the starts. They work on a local table and swap it in last, so an exception leaves the
 * object as it was. The adjacency classes take over tables built elsewhere and check their layout.
 */
#include <kpMesh/ArrayOfSets.h>

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

void requireCount(int count, const char* operation, const char* argument)
{
    if (count < 0)
        throw std::invalid_argument(std::string(operation) + ": negative " + argument);
}

// Turns per-set counts (entries 0 .. n - 1 of `starts`, n + 1 entries in all) into starts: an exclusive running
// sum, with the total in the last entry.
void countsToStarts(Array<int>& starts)
{
    // Counts 2, 0, 3 become starts 0, 2, 2, 5: each entry receives the sum of the counts before
    // it, so an empty set starts where the next one does.
    int next = 0;
    for (int& entry : starts)
        next += std::exchange(entry, next);
}

} // namespace

ArrayOfSets::ArrayOfSets(int numSets, int numElements)
{
    requireCount(numSets, "ArrayOfSets", "set count");
    requireCount(numElements, "ArrayOfSets", "element count");
    starts_.setSize(numSets + 1);
    starts_.back() = numElements;
    elements_.setSize(numElements);
}

bool ArrayOfSets::wellFormed() const
{
    if (starts_.empty())
        return elements_.empty();
    // Without sets the only start is also the total, which the constructor sets to the element
    // count, so it need not be 0.
    if (numSets() > 0 && starts_.front() != 0)
        return false;
    // Ascending starts that end at the element count keep each set's range inside the elements.
    return std::is_sorted(starts_.begin(), starts_.end()) && starts_.back() == elements_.size();
}

void ArrayOfSets::assignFromPairs(int numSets, int numPairs, const int* pairs)
{
    const char* const operation = "ArrayOfSets::assignFromPairs";
    requireCount(numSets, operation, "set count");
    requireCount(numPairs, operation, "pair count");
    // All set indices are checked before counting, because they index the starts unchecked below.
    // Pair p is the set pairs[2p] followed by the element pairs[2p + 1].
    for (int p = 0; p < numPairs; ++p)
        if (pairs[2 * p] < 0 || pairs[2 * p] >= numSets)
            throw std::invalid_argument(std::string(operation) + ": set index " + std::to_string(pairs[2 * p]) +
                " of pair " + std::to_string(p) + " is outside [0, " + std::to_string(numSets) + ")");

    // A counting sort by set, stable, so that each set keeps the order of its pairs.
    ArrayOfSets table(numSets, numPairs);
    for (int p = 0; p < numPairs; ++p)
        ++table.starts_[pairs[2 * p]];
    countsToStarts(table.starts_);
    // The next free place of each set, advanced as it fills, while the starts stay intact as part
    // of the result. Pairs (1, 7), (0, 5), (1, 9) give starts 0, 1, 3 and elements 5, 7, 9.
    Array<int> fill(table.starts_);
    for (int p = 0; p < numPairs; ++p)
        table.elements_[fill[pairs[2 * p]]++] = pairs[2 * p + 1];
    swap(table);
}

// Set e of the result lists the sets that contain e, in ascending order because s only rises
// below; a set that holds e twice is listed twice. Sets {0, 2} and {2} inverted into 3 sets give
// {0}, {} and {0, 1}.
void ArrayOfSets::assignInverse(const ArrayOfSets& sets, int numSets)
{
    const char* const operation = "ArrayOfSets::assignInverse";
    requireCount(numSets, operation, "set count");
    for (int k = 0; k < sets.numElements(); ++k)
        if (sets.elements_[k] < 0 || sets.elements_[k] >= numSets)
            throw std::invalid_argument(std::string(operation) + ": element " + std::to_string(sets.elements_[k]) +
                " is outside [0, " + std::to_string(numSets) + ")");

    ArrayOfSets inverse(numSets, sets.numElements());
    for (int e : sets.elements_)
        ++inverse.starts_[e];
    countsToStarts(inverse.starts_);
    Array<int> fill(inverse.starts_);
    for (int s = 0; s < sets.numSets(); ++s)
        for (int e : sets[s])
            inverse.elements_[fill[e]++] = s;
    swap(inverse);
}

// Order counts: sets with the same elements in a different order are unequal.
bool operator==(const ArrayOfSets& a, const ArrayOfSets& b)
{
    if (a.numSets() != b.numSets() || a.numElements() != b.numElements())
        return false;
    for (int s = 0; s < a.numSets(); ++s)
        if (!std::ranges::equal(a[s], b[s]))
            return false;
    return true;
}

MeshAdjTris::MeshAdjTris(ArrayOfSets sets) : sets_(std::move(sets))
{
    // Reads the member, since the parameter has been moved from by now.
    assert(sets_.wellFormed());
}

MeshAdjTris::~MeshAdjTris() = default;

MeshTriAdjTris::MeshTriAdjTris(ArrayOfSets sets) : sets_(std::move(sets))
{
    assert(sets_.wellFormed());
}

MeshTriAdjTris::~MeshTriAdjTris() = default;

MeshAdjVertices::MeshAdjVertices(int numVertices, int maxNeighbours, Array<int> starts, Array<int> records)
{
    const auto fail = [](const std::string& why) { throw std::invalid_argument("MeshAdjVertices: " + why); };
    if (numVertices < 0 || starts.size() != numVertices)
        fail("the start array does not hold one start per vertex");
    for (int v = 0; v < numVertices; ++v) {
        const int start = starts[v];
        if (start < 0 || start >= records.size())
            fail("the record of vertex " + std::to_string(v) + " starts outside the records");
        // A record is its count followed by that many entries, so count + 1 places must fit. With
        // 10 records and a start of 7 the count may be at most 2. Subtracting the start avoids the
        // overflow that start + count could have.
        const int count = records[start];
        if (count < 0 || count > maxNeighbours || count >= records.size() - start)
            fail("the record of vertex " + std::to_string(v) + " has a bad neighbour count");
    }
    maxNeighbours_ = maxNeighbours;
    starts_.swap(starts);
    records_.swap(records);
}

MeshAdjVertices::~MeshAdjVertices() = default;

} // namespace kpGeom
