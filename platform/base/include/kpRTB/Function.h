#pragma once

#include <kp/Export.h>

#include <cassert>
#include <utility>

namespace kpRTB {

/// A bound callback, handed to a signal with `SignalBase::addCallback`, which owns it from then on.
class KPGEOM_API FunctionBase {
public:
    virtual ~FunctionBase();
    /// True for a free function, which is bound to no object.
    virtual bool isGlobalFunction() const;
    /// True when the callback is bound to `object`.
    virtual bool isInstance(const void* object) const;

protected:
    FunctionBase() = default;
    FunctionBase(const FunctionBase&) = default;
    FunctionBase& operator=(const FunctionBase&) = default;
};

/// A callback of one argument.
template <class T> class FunctionArg : public FunctionBase {
public:
    virtual void invoke(T argument) = 0;
};

/// A member function of one argument, bound to an object.
template <class T, class C> class FunctionArgMember : public FunctionArg<T> {
public:
    using Method = void (C::*)(T);

    FunctionArgMember(C* object, Method method) : object_(object), method_(method) { assert(object && method); }

    void invoke(T argument) override { (object_->*method_)(std::forward<T>(argument)); }
    bool isInstance(const void* object) const override { return object == object_; }

private:
    C* object_;
    Method method_;
};

/// A callback of two arguments.
template <class A, class B> class Function2Args : public FunctionBase {
public:
    virtual void invoke(A first, B second) = 0;
};

/// A member function of two arguments, bound to an object.
template <class A, class B, class C> class Function2ArgsMember : public Function2Args<A, B> {
public:
    using Method = void (C::*)(A, B);

    Function2ArgsMember(C* object, Method method) : object_(object), method_(method) { assert(object && method); }

    void invoke(A first, B second) override { (object_->*method_)(std::forward<A>(first), std::forward<B>(second)); }
    bool isInstance(const void* object) const override { return object == object_; }

private:
    C* object_;
    Method method_;
};

/// A free function of two arguments.
template <class A, class B> class Function2ArgsGlobal : public Function2Args<A, B> {
public:
    using FunctionPointer = void (*)(A, B);

    explicit Function2ArgsGlobal(FunctionPointer function) : function_(function) { assert(function); }

    void invoke(A first, B second) override { function_(std::forward<A>(first), std::forward<B>(second)); }
    bool isGlobalFunction() const override { return true; }

private:
    FunctionPointer function_;
};

} // namespace kpRTB
