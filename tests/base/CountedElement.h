#pragma once

#include <gtest/gtest.h>

#include <stdexcept>

// Element types for container tests that see every construction and destruction.

/// An int payload that counts the live instances of its type and reports use after destruction and double
/// destruction. Moving is noexcept, so containers move it when they relocate.
class Counted {
public:
    static inline int live = 0;
    static inline int copies = 0;

    Counted(int value = 0) : value_(value) { ++live; }
    Counted(const Counted& other) : value_(other.value()) { ++live, ++copies; }
    Counted(Counted&& other) noexcept : value_(other.value()) { ++live; }
    Counted& operator=(const Counted& other)
    {
        check();
        value_ = other.value();
        return *this;
    }
    Counted& operator=(Counted&& other) noexcept
    {
        check();
        value_ = other.value();
        return *this;
    }
    ~Counted()
    {
        check();
        mark_ = deadMark;
        --live;
    }

    int value() const
    {
        check();
        return value_;
    }

    friend bool operator==(const Counted& a, const Counted& b) { return a.value() == b.value(); }
    friend bool operator<(const Counted& a, const Counted& b) { return a.value() < b.value(); }

private:
    static constexpr unsigned aliveMark = 0xa11cea11u;
    static constexpr unsigned deadMark = 0xdeadbeefu;

    void check() const
    {
        if (mark_ != aliveMark)
            ADD_FAILURE() << "an element is used before construction or after destruction";
    }

    int value_;
    unsigned mark_ = aliveMark;
};

/// Checks that every Counted made while it lives has been destroyed by the time it goes.
class CountedBalance {
public:
    CountedBalance() : liveBefore_(Counted::live) { }
    ~CountedBalance() { EXPECT_EQ(Counted::live, liveBefore_) << "constructions and destructions do not balance"; }

private:
    int liveBefore_;
};

/// An element whose copy throws once a budget of copies is spent, and which has no move: containers must copy
/// it when they relocate and keep their contents when a copy fails.
class Fragile {
public:
    static inline int live = 0;
    static inline int copiesLeft = 1 << 30;

    explicit Fragile(int value) : value_(value) { ++live; }
    Fragile(const Fragile& other) : value_(other.value_)
    {
        if (copiesLeft-- <= 0)
            throw std::runtime_error("copy refused");
        ++live;
    }
    Fragile& operator=(const Fragile&) = default;
    ~Fragile() { --live; }

    int value() const { return value_; }

private:
    int value_;
};
