/*
 * Checks a resizable array both with its own storage and with an external allocator, using
 * std::vector as the model. The test allocator keys its buffers by the address of the array
 * object, so swapping or moving has to transfer elements while each array stays tied to its own
 * entry. Arrays live inside the loops, and the checks after the loops confirm that their
 * destruction left no buffer behind.
 */
#include <kpMesh/Array.h>
#include <kpMesh/TopoMesh.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kpGeom;

// Keeps each array's bytes in a buffer of its own and records what it is told.
class TestAllocator : public ArrayAllocator {
public:
    // An unknown array and an empty buffer both give null, which the sizing test relies on when it
    // expects null data at size 0.
    void* data(const void* array) override
    {
        const auto found = buffers.find(array);
        return found == buffers.end() || found->second.empty() ? nullptr : found->second.data();
    }
    void resize(const void* array, std::size_t bytes) override
    {
        // A fresh buffer each time, so that an array that kept an old address would read freed memory.
        std::vector<std::byte> grown(bytes);
        // The lookup creates an empty buffer for an array not seen before, so the first sizing
        // copies nothing and leaves all bytes zero.
        std::vector<std::byte>& old = buffers[array];
        std::copy(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, old.size())), grown.begin());
        old.swap(grown);
    }
    void release(const void* array) override
    {
        buffers.erase(array);
        // Counts calls, even for an array that had no buffer, so a surplus release would show.
        ++releases;
    }

    std::map<const void*, std::vector<std::byte>> buffers;
    int releases = 0;
};

std::vector<int> contents(const Array<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}

// An array of `n` distinct values, with or without allocator.
Array<int> filled(int n, int seed, const kp::Reference<TestAllocator>& allocator)
{
    // A null reference selects the array's own storage, so one helper serves both kinds.
    Array<int> array(kp::Reference<ArrayAllocator>(allocator.get()));
    array.setSize(n);
    for (int i = 0; i < n; ++i)
        array[i] = seed * 100 + i;
    return array;
}

TEST(Array, SizingKeepsThePrefixAndZeroesNewElements)
{
    const auto allocator = kp::makeReference<TestAllocator>();
    for (const bool withAllocator : {false, true}) {
        SCOPED_TRACE(withAllocator ? "allocator" : "own storage");
        Array<int> array(withAllocator ? kp::Reference<ArrayAllocator>(allocator.get()) : nullptr);
        std::vector<int> model;
        int step = 0;
        // Growing, shrinking, repeating a size and passing through zero are all covered; -3 has to
        // act as 0.
        for (const int n : {3, 5, 5, 2, 0, 0, 4, -3, 1, 64, 7}) {
            SCOPED_TRACE(n);
            array.setSize(n);
            model.resize(static_cast<std::size_t>(std::max(n, 0)));
            EXPECT_EQ(contents(array), model);
            EXPECT_EQ(array.empty(), model.empty());
            EXPECT_EQ(array.data() == nullptr, model.empty());
            if (withAllocator) {
                EXPECT_EQ(allocator->buffers[&array].size(), model.size() * sizeof(int));
                EXPECT_EQ(static_cast<void*>(array.data()), allocator->data(&array));
            }
            ++step;
            // Values are at least 1000, so after shrinking to 0 and growing to 4, any old element
            // that reappears differs from the expected zeros.
            for (std::size_t i = 0; i < model.size(); ++i)
                array[static_cast<int>(i)] = model[i] = step * 1000 + static_cast<int>(i);
        }
    }
    EXPECT_TRUE(allocator->buffers.empty());
    // One release in total: the array without allocator makes none, and resizing to 0 on the way
    // must not count as one.
    EXPECT_EQ(allocator->releases, 1);
}

TEST(Array, HandlesStartNull)
{
    Array<TopoMeshVertex> handles(3);
    handles.setSize(6);
    for (const TopoMeshVertex v : handles)
        EXPECT_TRUE(v.isNull());
    // Braces list the elements, whereas the parentheses above give a size.
    const Array<double> values {1.5, -2.0};
    EXPECT_EQ(values.size(), 2);
    EXPECT_EQ(values.back(), -2.0);
}

TEST(Array, CopyMoveAndSwapKeepEachArraysAllocator)
{
    struct Case {
        int sizeA, sizeB;
        bool allocatorA, allocatorB;
    };
    const Case cases[] = {
        {3, 5, false, false},
        {0, 4, false, false},
        {4, 4, true, false},
        {5, 2, false, true},
        {2, 6, true, true},
        {0, 0, true, true},
        {6, 0, true, false},
    };
    const auto allocator = kp::makeReference<TestAllocator>();
    const kp::Reference<TestAllocator> none;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sizeA) + (c.allocatorA ? "a" : "") + " " + std::to_string(c.sizeB) +
            (c.allocatorB ? "a" : ""));
        const auto allocatorOf = [&](bool with) { return with ? allocator : none; };
        const std::vector<int> modelA = contents(filled(c.sizeA, 1, none));
        const std::vector<int> modelB = contents(filled(c.sizeB, 2, none));

        Array<int> a = filled(c.sizeA, 1, allocatorOf(c.allocatorA));
        Array<int> b = filled(c.sizeB, 2, allocatorOf(c.allocatorB));
        a.swap(b);
        EXPECT_EQ(contents(a), modelB);
        EXPECT_EQ(contents(b), modelA);
        // Swapping exchanges elements but not allocators, so with an allocator on one side the two
        // arrays cannot simply trade pointers.
        EXPECT_EQ(a.allocator(), allocatorOf(c.allocatorA).get());
        EXPECT_EQ(b.allocator(), allocatorOf(c.allocatorB).get());
        a.swap(a);
        EXPECT_EQ(contents(a), modelB);

        // Copy construction shares the source's allocator; assignment keeps the target's.
        const Array<int> copy(b);
        EXPECT_EQ(contents(copy), modelA);
        EXPECT_EQ(copy.allocator(), b.allocator());
        a = b;
        EXPECT_EQ(contents(a), modelA);
        EXPECT_EQ(a.allocator(), allocatorOf(c.allocatorA).get());
        a = static_cast<const Array<int>&>(a);
        EXPECT_EQ(contents(a), modelA);

        Array<int> moved(std::move(b));
        EXPECT_EQ(contents(moved), modelA);
        EXPECT_TRUE(b.empty());
        // Gives the moved-from array new contents, which shows that it can still be assigned to.
        b = filled(c.sizeB, 2, none);
        a = std::move(b);
        EXPECT_EQ(contents(a), modelB);
        EXPECT_TRUE(b.empty());
        // The source was filled without an allocator, yet the target keeps its own, so the moved
        // elements must end up in the target's kind of storage.
        EXPECT_EQ(a.allocator(), allocatorOf(c.allocatorA).get());

        // A change to one array leaves its copies alone.
        if (!a.empty()) {
            Array<int> other(a);
            a[0] = -7;
            EXPECT_EQ(other[0], modelB[0]);
        }
    }
    EXPECT_TRUE(allocator->buffers.empty());
}

} // namespace
