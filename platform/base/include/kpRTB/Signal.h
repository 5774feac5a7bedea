#pragma once

#include <kpRTB/Function.h>

#include <kp/Export.h>

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace kpRTB {

class SignalClient;

/// A list of connections, each a bound callback with the client it belongs to, called in connection order.
///
/// Emission is synchronous and holds no lock of the signal while a callback runs, only that connection's own
/// lock. So a callback may connect, disconnect, destroy clients, emit again or destroy the signal: a
/// connection made during an emission is first called by the next one, and a connection removed is not
/// called after its removal. Signal and client may die in either order, on any thread; a signal may end in
/// one of its own callbacks, but not while another thread is emitting it.
///
/// Copying a signal gives one without connections, and assigning one keeps the target's own: connections
/// belong to the object, not to its value.
class KPGEOM_API SignalBase {
public:
    SignalBase();
    SignalBase(const SignalBase&);
    SignalBase& operator=(const SignalBase&);
    /// Drops every connection. Callbacks of an emission under way that have not run yet are skipped.
    virtual ~SignalBase();

    /// Connects `callback` until `client` or this signal ends. The signal owns the callback from this call
    /// on, also when it throws.
    ///
    /// @throws std::invalid_argument if `callback` is null or does not take this signal's arguments
    void addCallback(FunctionBase* callback, SignalClient& client);

    /// True when at least one callback is connected. Takes no lock: asking a signal without connections costs
    /// one atomic load.
    bool isConnected() const { return connected_.load(std::memory_order_acquire); }

protected:
    /// Whether `callback` is of the type that this signal calls.
    virtual bool accepts(const FunctionBase& callback) const = 0;

    using Invoker = void (*)(FunctionBase& callback, void* arguments);
    /// Calls `invoke(callback, arguments)` for every callback connected when the emission starts, in
    /// connection order, skipping those removed meanwhile. A callback's exception ends the emission.
    void emitTo(Invoker invoke, void* arguments);

private:
    friend class SignalClient;
    struct Connection;
    using ConnectionList = std::vector<std::shared_ptr<Connection>>;
    void dropDisconnected();
    void setConnections(std::shared_ptr<const ConnectionList> connections);

    std::shared_ptr<const ConnectionList> connections_;
    // Whether `connections_` holds a connection; written with it under the connections' lock, read without.
    std::atomic<bool> connected_ {false};
};

/// A signal whose callbacks take one argument: `FunctionArg<T>`.
template <class T> class SignalArg : public SignalBase {
    static_assert(!std::is_rvalue_reference_v<T>, "every callback gets the argument, so it cannot be moved");

public:
    /// Calls every connected callback with `argument`, in connection order.
    void emit(T argument)
    {
        using Stored = std::remove_reference_t<T>;
        emitTo(
            [](FunctionBase& callback, void* arguments) {
                static_cast<FunctionArg<T>&>(callback).invoke(*static_cast<Stored*>(arguments));
            },
            const_cast<std::remove_const_t<Stored>*>(&argument));
    }

protected:
    bool accepts(const FunctionBase& callback) const override
    {
        return dynamic_cast<const FunctionArg<T>*>(&callback) != nullptr;
    }
};

/// A signal whose callbacks take two arguments: `Function2Args<A, B>`.
template <class A, class B> class Signal2Args : public SignalBase {
    static_assert(!std::is_rvalue_reference_v<A> && !std::is_rvalue_reference_v<B>,
        "every callback gets the arguments, so they cannot be moved");

public:
    /// Calls every connected callback with `first` and `second`, in connection order.
    void emit(A first, B second)
    {
        struct Arguments {
            A& first;
            B& second;
        } arguments {first, second};
        emitTo(
            [](FunctionBase& callback, void* packed) {
                auto& args = *static_cast<Arguments*>(packed);
                static_cast<Function2Args<A, B>&>(callback).invoke(args.first, args.second);
            },
            &arguments);
    }

protected:
    bool accepts(const FunctionBase& callback) const override
    {
        return dynamic_cast<const Function2Args<A, B>*>(&callback) != nullptr;
    }
};

/// The receiving end of connections: the object whose life bounds them. Classes derive from it or hold one.
///
/// Ending a client, or `disconnectAll`, drops its connections. When one of its callbacks is running on
/// another thread, that waits for the callback to return; from inside its own callback it does not wait, and
/// the running callback object is freed only once the emission has let it go.
///
/// The wait protects what is still alive when the client ends. A class that holds its client as its last
/// member is covered; one that derives from SignalClient and may end while another thread emits should call
/// `disconnectAll` first in its destructor, since its own members are gone before the base ends.
class KPGEOM_API SignalClient {
public:
    SignalClient();
    /// A copy has no connections, and assignment keeps the target's own.
    SignalClient(const SignalClient&);
    SignalClient& operator=(const SignalClient&);
    virtual ~SignalClient();

    /// Drops every connection of this client.
    void disconnectAll();

private:
    friend class SignalBase;
    SignalBase::ConnectionList connections_;
};

} // namespace kpRTB
