#include <kpRTB/Signal.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

namespace kpRTB {

namespace {

// Guards every signal's list and every client's list, and the links of the connections between them. It is
// never held while a callback runs, so a callback may connect and disconnect freely.
// Made on first use: not every standard library can make a mutex before the program's own code runs, and a
// host may load the library while other static objects are made.
std::mutex& graphMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

// Shared by the signal's list, the client's list and every emission that reached it, so that the callback
// object outlives the emission that runs it. `callMutex` is held while the callback runs; it is recursive so
// that a callback may end its own client, or emit its own signal again.
struct SignalBase::Connection {
    explicit Connection(std::unique_ptr<FunctionBase> function) : callback(std::move(function)) { }

    std::unique_ptr<FunctionBase> callback;
    std::recursive_mutex callMutex;
    std::atomic<bool> connected {true};
    // Under graphMutex; null once that side has ended.
    SignalBase* signal = nullptr;
    SignalClient* client = nullptr;
};

FunctionBase::~FunctionBase() = default;

bool FunctionBase::isGlobalFunction() const
{
    return false;
}

bool FunctionBase::isInstance(const void* /*object*/) const
{
    return false;
}

SignalBase::SignalBase() = default;

SignalBase::SignalBase(const SignalBase& /*other*/) { }

// Connections belong to the object: assigning, to itself or not, keeps the target's own.
SignalBase& SignalBase::operator=(const SignalBase& /*other*/) // NOLINT(bugprone-unhandled-self-assignment)
{
    return *this;
}

SignalBase::~SignalBase()
{
    std::lock_guard lock(graphMutex());
    if (!connections_)
        return;
    for (const auto& connection : *connections_) {
        connection->connected.store(false, std::memory_order_release);
        connection->signal = nullptr;
        if (SignalClient* client = connection->client) {
            auto& owned = client->connections_;
            owned.erase(std::find(owned.begin(), owned.end(), connection));
            connection->client = nullptr;
        }
    }
    setConnections(nullptr);
}

void SignalBase::addCallback(FunctionBase* callback, SignalClient& client)
{
    std::unique_ptr<FunctionBase> owned(callback);
    if (!owned)
        throw std::invalid_argument("kpRTB::SignalBase::addCallback: callback is null");
    if (!accepts(*owned))
        throw std::invalid_argument("kpRTB::SignalBase::addCallback: callback does not take this signal's arguments");

    auto connection = std::make_shared<Connection>(std::move(owned));
    std::lock_guard lock(graphMutex());
    // A new list, so that emissions under way keep the one they started with.
    auto next = std::make_shared<ConnectionList>();
    if (connections_) {
        next->reserve(connections_->size() + 1);
        *next = *connections_;
    }
    next->push_back(connection);
    client.connections_.reserve(client.connections_.size() + 1);
    connection->signal = this;
    connection->client = &client;
    client.connections_.push_back(connection);
    setConnections(std::move(next));
}

// Under graphMutex.
void SignalBase::setConnections(std::shared_ptr<const ConnectionList> connections)
{
    connections_ = std::move(connections);
    connected_.store(connections_ && !connections_->empty(), std::memory_order_release);
}

void SignalBase::emitTo(Invoker invoke, void* arguments)
{
    // A signal without connections is asked often (a swapper without criteria, say): it takes no lock. A
    // connection made on another thread meanwhile is first called by a later emission either way.
    if (!isConnected())
        return;
    std::shared_ptr<const ConnectionList> connections;
    {
        std::lock_guard lock(graphMutex());
        connections = connections_;
    }
    if (!connections)
        return;
    // Only the snapshot is used from here on: a callback may end this signal.
    for (const auto& connection : *connections) {
        std::lock_guard call(connection->callMutex);
        if (connection->connected.load(std::memory_order_acquire))
            invoke(*connection->callback, arguments);
    }
}

// Replaces the list by one without the connections that were cut. Under graphMutex.
void SignalBase::dropDisconnected()
{
    if (!connections_)
        return;
    const auto isCut = [](const auto& connection) { return !connection->connected.load(std::memory_order_relaxed); };
    if (std::none_of(connections_->begin(), connections_->end(), isCut))
        return;
    auto next = std::make_shared<ConnectionList>();
    next->reserve(connections_->size());
    for (const auto& connection : *connections_)
        if (!isCut(connection))
            next->push_back(connection);
    setConnections(std::move(next));
}

SignalClient::SignalClient() = default;

SignalClient::SignalClient(const SignalClient& /*other*/) { }

SignalClient& SignalClient::operator=(const SignalClient& /*other*/)
{
    return *this;
}

SignalClient::~SignalClient()
{
    disconnectAll();
}

void SignalClient::disconnectAll()
{
    SignalBase::ConnectionList dropped;
    {
        std::lock_guard lock(graphMutex());
        dropped.swap(connections_);
        for (const auto& connection : dropped) {
            connection->connected.store(false, std::memory_order_release);
            connection->client = nullptr;
        }
        for (const auto& connection : dropped) {
            if (connection->signal)
                connection->signal->dropDisconnected();
            connection->signal = nullptr;
        }
    }
    // A callback running on another thread may still use the client: wait until it returns. On this thread the
    // lock is ours already, and the emission keeps the callback object alive.
    for (const auto& connection : dropped) {
        std::lock_guard waitForCall(connection->callMutex);
    }
}

} // namespace kpRTB
