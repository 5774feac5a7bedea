#pragma once

#include <kp/Export.h>

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace kp {

/// The base of every shared object: a reference count, changed by `kp::Reference`.
///
/// The count is a plain int, not atomic: a shared object is used by one thread at a time. An object starts at
/// count 0 and is deleted, through its virtual destructor, when `unref` brings the count back to 0, so it must
/// have been created with `new`. Copying an object does not copy its count: the copy starts unreferenced, and
/// assignment leaves the target's count alone.
class KPGEOM_API ReferenceCount {
public:
    ReferenceCount() = default;
    ReferenceCount(const ReferenceCount&) noexcept { }
    ReferenceCount& operator=(const ReferenceCount&) noexcept { return *this; }
    virtual ~ReferenceCount() = default;

    /// Adds one reference.
    void ref() const noexcept { ++count_; }

    /// Drops one reference and deletes the object when none is left. Requires a positive count.
    void unref() const noexcept
    {
        assert(count_ > 0);
        if (--count_ == 0)
            delete this;
    }

    /// The number of references held now.
    int refCount() const noexcept { return count_; }

private:
    mutable int count_ = 0;
};

/// A shared pointer to a T derived from `kp::ReferenceCount`, counted in the object itself; null is allowed.
///
/// Copying a non-null reference adds one to the count; destroying or resetting one calls `unref`, so the last
/// reference deletes the object. Since the count lives in the object, references made separately from the same
/// raw pointer share it. Not thread-safe, like the count.
template <class T> class Reference {
public:
    using element_type = T;

    Reference() noexcept = default;
    Reference(std::nullptr_t) noexcept { }

    /// Shares `object` (which may be null).
    Reference(T* object) noexcept : object_(object) { acquire(); }

    Reference(const Reference& other) noexcept : object_(other.object_) { acquire(); }
    Reference(Reference&& other) noexcept : object_(std::exchange(other.object_, nullptr)) { }

    template <class U>
    requires std::is_convertible_v<U*, T*> Reference(const Reference<U>& other)
    noexcept : object_(other.get()) { acquire(); }

    template <class U>
    requires std::is_convertible_v<U*, T*> Reference(Reference<U>&& other)
    noexcept : object_(other.release()) { }

    ~Reference() { reset(); }

    /// Adds one to the new object's count before releasing the old one, so assigning a reference to itself (or
    /// to one that the old object keeps alive) is safe.
    Reference& operator=(const Reference& other) noexcept // NOLINT(bugprone-unhandled-self-assignment)
    {
        assign(other.object_);
        return *this;
    }

    Reference& operator=(Reference&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
            if (old)
                old->unref();
        }
        return *this;
    }

    Reference& operator=(T* object) noexcept
    {
        assign(object);
        return *this;
    }

    // The static analyzer loses an object's count across calls it cannot see into, and then takes an object that
    // a reference holds for one that was deleted, or one that was dropped for one that leaks.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDelete,clang-analyzer-cplusplus.NewDeleteLeaks)

    /// Releases the object and becomes null.
    void reset() noexcept
    {
        if (T* old = std::exchange(object_, nullptr))
            old->unref();
    }

    /// Gives up the object without changing its count; the caller takes over the reference.
    T* release() noexcept { return std::exchange(object_, nullptr); }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept
    {
        assert(object_);
        return object_;
    }
    T& operator*() const noexcept
    {
        assert(object_);
        return *object_;
    }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    void swap(Reference& other) noexcept { std::swap(object_, other.object_); }
    friend void swap(Reference& a, Reference& b) noexcept { a.swap(b); }

    template <class U> friend bool operator==(const Reference& a, const Reference<U>& b) noexcept
    {
        return a.get() == b.get();
    }
    friend bool operator==(const Reference& a, std::nullptr_t) noexcept { return !a.object_; }

private:
    void acquire() noexcept
    {
        if (object_)
            object_->ref();
    }

    void assign(T* object) noexcept
    {
        if (object)
            object->ref();
        T* old = std::exchange(object_, object);
        if (old)
            old->unref();
    }
    // NOLINTEND(clang-analyzer-cplusplus.NewDelete,clang-analyzer-cplusplus.NewDeleteLeaks)

    T* object_ = nullptr;
};

/// A new T built from `args`, held by its first reference.
template <class T, class... Args> Reference<T> makeReference(Args&&... args)
{
    return Reference<T>(new T(std::forward<Args>(args)...));
}

} // namespace kp
