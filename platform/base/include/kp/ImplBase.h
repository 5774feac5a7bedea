#pragma once

#include <kp/Export.h>

#include <cassert>
#include <utility>

namespace kp {

/// The base of private implementation objects: its only virtual operation is its destructor, so that a public
/// class can delete an implementation object whose type its header does not name.
class KPGEOM_API ImplBase {
public:
    virtual ~ImplBase() = default;

protected:
    ImplBase() = default;
    ImplBase(const ImplBase&) = default;
    ImplBase& operator=(const ImplBase&) = default;
};

/// The implementation pointer of a public class, with its owned flag. `Impl` is `kp::ImplBase` or derived from it.
///
/// - A default holder is null and owned; one made from a new object owns it.
/// - A copy shares the object without owning it: the copy must not outlive its source.
/// - A move takes the pointer and the flag, and leaves the source null and not owning.
/// - Destruction deletes the object when it is owned (null deletes nothing).
/// - `reset` installs another object: nothing happens when it is the one held; otherwise the held object is
///   deleted if owned, and the new one is held with the same owned flag.
/// - Copy assignment shares the other's object without owning it, after deleting the held object if owned;
///   assigning the object already held changes nothing.
template <class Impl = ImplBase> class ImplHolder {
public:
    ImplHolder() noexcept = default;
    /// Owns `impl`, which may be null.
    explicit ImplHolder(Impl* impl) noexcept : impl_(impl) { }

    ImplHolder(const ImplHolder& other) noexcept : impl_(other.impl_), owned_(false) { }
    ImplHolder(ImplHolder&& other) noexcept
        : impl_(std::exchange(other.impl_, nullptr)), owned_(std::exchange(other.owned_, false))
    {
    }

    ~ImplHolder()
    {
        if (owned_)
            delete impl_;
    }

    // Holding the same object already, self-assignment included, changes nothing.
    ImplHolder& operator=(const ImplHolder& other) noexcept // NOLINT(bugprone-unhandled-self-assignment)
    {
        if (other.impl_ != impl_) {
            release();
            impl_ = other.impl_;
            owned_ = false;
        }
        return *this;
    }

    /// Takes the other's pointer and flag. When both hold the same object it stays owned if either owned it.
    ImplHolder& operator=(ImplHolder&& other) noexcept
    {
        if (this == &other)
            return *this;
        Impl* impl = std::exchange(other.impl_, nullptr);
        const bool owned = std::exchange(other.owned_, false);
        if (impl == impl_) {
            owned_ = owned_ || owned;
        } else {
            release();
            impl_ = impl;
            owned_ = owned;
        }
        return *this;
    }

    void reset(Impl* impl) noexcept
    {
        if (impl == impl_)
            return;
        release();
        impl_ = impl;
    }

    Impl* get() const noexcept { return impl_; }
    Impl* operator->() const noexcept
    {
        assert(impl_);
        return impl_;
    }
    Impl& operator*() const noexcept
    {
        assert(impl_);
        return *impl_;
    }
    explicit operator bool() const noexcept { return impl_ != nullptr; }

    bool owned() const noexcept { return owned_; }

private:
    void release() noexcept
    {
        if (owned_)
            delete impl_;
    }

    Impl* impl_ = nullptr;
    bool owned_ = true;
};

} // namespace kp
