/*
 * Checks the counting pointer kp::Reference and the flag-based kp::ImplHolder by watching when the
 * objects they hold are destroyed. The test objects increment an integer of the test from their
 * destructors, so an expected deletion shows as a number. A Reference shares its object through a
 * count, and the last one deletes it; an ImplHolder deletes its object if its own flag says that
 * it owns it. The integer has to be declared before the holders, because their end writes to it.
 */
#include <kp/ImplBase.h>
#include <kp/Reference.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

// A shared object that records its deletion.
class Shared : public kp::ReferenceCount {
public:
    explicit Shared(int* deletions) : deletions_(deletions) { }
    ~Shared() override { ++*deletions_; }

private:
    // Not owned. Copying the object copies this pointer too, so the copy's deletion counts into
    // the same integer.
    int* deletions_;
};

class Derived : public Shared {
public:
    using Shared::Shared;
};

TEST(Reference, TheLastReferenceDeletes)
{
    int deletions = 0;
    {
        kp::Reference<Shared> first(new Shared(&deletions));
        EXPECT_EQ(first->refCount(), 1);
        {
            const kp::Reference<Shared> second = first;
            EXPECT_EQ(first->refCount(), 2);
            EXPECT_TRUE(second == first);
        }
        EXPECT_EQ(first->refCount(), 1);
        kp::Reference<Shared> moved = std::move(first);
        // The move hands its reference over instead of adding one, so the source is null and the
        // count stays at 1.
        EXPECT_FALSE(first);
        EXPECT_EQ(moved->refCount(), 1);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(Reference, NullReferencesTouchNothing)
{
    const kp::Reference<Shared> null;
    const kp::Reference<Shared> copy = null;
    kp::Reference<Shared> assigned;
    assigned = copy;
    assigned.reset();
    EXPECT_FALSE(copy);
    EXPECT_TRUE(assigned == nullptr);
    EXPECT_EQ(assigned.get(), nullptr);
}

TEST(Reference, SelfAssignmentKeepsTheCount)
{
    int deletions = 0;
    kp::Reference<Shared> a(new Shared(&deletions));
    kp::Reference<Shared>& alias = a;
    // The count is 1 here, so letting go of the old object before taking the new one would delete
    // it.
    a = alias;
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(deletions, 0);
}

// A link of a chain, which owns the next link.
class Link : public Shared {
public:
    using Shared::Shared;
    kp::Reference<Link> next;
};

TEST(Reference, AssigningWhatTheOldObjectOwnsIsSafe)
{
    int deletions = 0;
    kp::Reference<Link> head(new Link(&deletions));
    head->next = new Link(&deletions);
    // Releasing the old head first would delete the link being assigned.
    head = head->next;
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(head->refCount(), 1);
    EXPECT_FALSE(head->next);
}

TEST(Reference, ConvertsToABase)
{
    int deletions = 0;
    kp::Reference<Derived> derived = kp::makeReference<Derived>(&deletions);
    kp::Reference<Shared> base = derived;
    EXPECT_EQ(base->refCount(), 2);
    derived.reset();
    EXPECT_EQ(deletions, 0);
    // The last reference is of the base type, so the deletion goes through the virtual destructor
    // of Shared.
    base.reset();
    EXPECT_EQ(deletions, 1);
}

TEST(ReferenceCount, CopiesStartUnreferenced)
{
    int deletions = 0;
    kp::Reference<Shared> a(new Shared(&deletions));
    kp::Reference<Shared> b(new Shared(&deletions));
    const kp::Reference<Shared> extra = b;
    // The new object must not inherit the count of a: starting from 1, it would show 2 once held
    // and would never be deleted.
    kp::Reference<Shared> copy(new Shared(*a));
    EXPECT_EQ(copy->refCount(), 1);
    *a = *b;
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(b->refCount(), 2);
}

// An implementation object that records its deletion.
class TrackedImpl : public kp::ImplBase {
public:
    explicit TrackedImpl(int* deletions) : deletions_(deletions) { }
    ~TrackedImpl() override { ++*deletions_; }

private:
    int* deletions_;
};

TEST(ImplHolder, OwnershipRules)
{
    int deletions = 0;
    {
        const kp::ImplHolder<> empty;
        EXPECT_FALSE(empty);
        // An empty holder counts as an owner, unlike the moved-from one below.
        EXPECT_TRUE(empty.owned());
    }
    {
        kp::ImplHolder<> owner(new TrackedImpl(&deletions));
        {
            const kp::ImplHolder<> shared = owner;
            EXPECT_EQ(shared.get(), owner.get());
            EXPECT_FALSE(shared.owned());
        }
        EXPECT_EQ(deletions, 0);

        kp::ImplHolder<> moved = std::move(owner);
        EXPECT_FALSE(owner);
        EXPECT_FALSE(owner.owned());
        EXPECT_TRUE(moved.owned());

        // Installing the object already held changes nothing; another one replaces it and takes its flag.
        moved.reset(moved.get());
        EXPECT_EQ(deletions, 0);
        moved.reset(new TrackedImpl(&deletions));
        EXPECT_EQ(deletions, 1);
        EXPECT_TRUE(moved.owned());
    }
    EXPECT_EQ(deletions, 2);
}

TEST(ImplHolder, AssignmentSharesWithoutOwning)
{
    int deletions = 0;
    kp::ImplHolder<> a(new TrackedImpl(&deletions));
    kp::ImplHolder<> b(new TrackedImpl(&deletions));
    a = b;
    // The assignment deletes the object a owned; a then points to that of b with its flag clear,
    // so b remains the one to delete it.
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_FALSE(a.owned());
    a = b;
    EXPECT_EQ(deletions, 1);

    // A sharing holder moved into the owner of the same object leaves it owned.
    kp::ImplHolder<> sharer = b;
    b = std::move(sharer);
    EXPECT_TRUE(b.owned());
    EXPECT_EQ(deletions, 1);
    b = kp::ImplHolder<>();
    EXPECT_EQ(deletions, 2);
}

TEST(ImplHolder, ANullOrUnownedObjectIsNotDeleted)
{
    int deletions = 0;
    TrackedImpl local(&deletions);
    {
        kp::ImplHolder<> holder(nullptr);
        kp::ImplHolder<> borrower = kp::ImplHolder<>(nullptr);
        borrower = kp::ImplHolder<>();
        const kp::ImplHolder<> source(nullptr);
        // A copy does not own, and reset keeps that flag, so the end of this holder leaves the
        // stack object alone.
        kp::ImplHolder<> shared = source;
        shared.reset(&local);
    }
    EXPECT_EQ(deletions, 0);
}

} // namespace
