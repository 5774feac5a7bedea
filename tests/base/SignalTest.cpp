/*
 * Checks that a signal calls its callbacks in connection order and copes with connections,
 * receivers or the signal itself ending at awkward moments. addCallback gives the signal a
 * callback object and ties the connection to a SignalClient, whose end cuts it. The
 * single-threaded tests mostly log calls as text, receiver name then value, and compare the whole
 * log; the threaded ones use atomics. A connection has to be cut before the data its callback uses
 * goes away, which is why the receivers of the threaded tests hold their client as the last
 * member.
 */
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using IntSignal = kpRTB::SignalArg<int>;

// Logs the calls it gets, then does what a test asks of it during the emission.
class Receiver : public kpRTB::SignalClient {
public:
    Receiver(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) { }

    void onValue(int value)
    {
        // Logged before the action runs, because afterwards this object may be gone.
        log_.push_back(name_ + std::to_string(value));
        if (duringCall) {
            // Run once: the action may end this receiver.
            auto action = std::move(duringCall);
            // A moved-from std::function need not be empty, so it is cleared here; a nested or
            // later emission then finds nothing to run.
            duringCall = nullptr;
            // No member may be touched after this call. The local copy also keeps the function
            // alive if the receiver that held it is deleted.
            action();
        }
    }

    void connectTo(IntSignal& signal)
    {
        // The receiver is both the target of the call and the client, so ending it or calling its
        // disconnectAll cuts the connection.
        signal.addCallback(new kpRTB::FunctionArgMember<int, Receiver>(this, &Receiver::onValue), *this);
    }

    std::function<void()> duringCall;

private:
    // Belongs to the test, which reads it after the receiver is gone.
    std::vector<std::string>& log_;
    std::string name_;
};

TEST(Signal, CallsCallbacksInConnectionOrder)
{
    std::vector<std::string> log;
    IntSignal signal;
    EXPECT_FALSE(signal.isConnected());
    {
        Receiver a(log, "a");
        Receiver b(log, "b");
        Receiver c(log, "c");
        b.connectTo(signal);
        a.connectTo(signal);
        c.connectTo(signal);
        b.connectTo(signal);
        EXPECT_TRUE(signal.isConnected());
        signal.emit(1);
    }
    // b is connected twice and is called at both of its places. The order is that of the
    // connections, not of the receivers' construction.
    EXPECT_EQ(log, (std::vector<std::string> {"b1", "a1", "c1", "b1"}));
    EXPECT_FALSE(signal.isConnected());
}

void vetoOdd(int edge, bool& veto)
{
    // Keeps a veto set by an earlier callback, so the result does not depend on the order of the
    // two.
    veto = veto || edge % 2 != 0;
}

class LargeVeto : public kpRTB::SignalClient {
public:
    void check(int edge, bool& veto) { veto = veto || edge > 100; }
};

TEST(Signal, PassesTwoArgumentsToFreeAndMemberFunctions)
{
    // The reference argument lets the callbacks write into the emitter's own variable, which is
    // how a result gets back.
    kpRTB::Signal2Args<int, bool&> signal;
    LargeVeto large;
    // A free function has no receiver object, so a separate client carries its connection.
    kpRTB::SignalClient owner;
    auto* free = new kpRTB::Function2ArgsGlobal<int, bool&>(vetoOdd);
    auto* member = new kpRTB::Function2ArgsMember<int, bool&, LargeVeto>(&large, &LargeVeto::check);
    EXPECT_TRUE(free->isGlobalFunction());
    EXPECT_FALSE(member->isGlobalFunction());
    EXPECT_TRUE(member->isInstance(&large));
    EXPECT_FALSE(free->isInstance(&large));
    signal.addCallback(free, owner);
    signal.addCallback(member, large);

    // 4 passes both checks, 5 is odd, and 102 is even but above 100. Each callback thus vetoes
    // once on its own, which shows that both are called.
    for (const auto& [edge, vetoed] : {std::pair {4, false}, std::pair {5, true}, std::pair {102, true}}) {
        bool veto = false;
        signal.emit(edge, veto);
        EXPECT_EQ(veto, vetoed) << edge;
    }
}

TEST(Signal, RefusesCallbacksItCannotCall)
{
    IntSignal signal;
    kpRTB::SignalClient client;
    // The compiler accepts both calls in this test, a null callback and one with another argument
    // list, so the refusal comes at run time as an exception.
    EXPECT_THROW(signal.addCallback(nullptr, client), std::invalid_argument);
    // Owned from the call on: freed although refused.
    EXPECT_THROW(
        signal.addCallback(new kpRTB::Function2ArgsGlobal<int, bool&>(vetoOdd), client), std::invalid_argument);
    EXPECT_FALSE(signal.isConnected());
}

// Three receivers connected in order a, b, c, each of which may change the connections while it runs.
struct Emission {
    // Declared first, so it is built before the receivers that refer to it and destroyed after
    // them.
    std::vector<std::string> log;
    // The signal and the receivers are held by pointer so that a callback can end them in the
    // middle of an emission.
    std::unique_ptr<IntSignal> signal = std::make_unique<IntSignal>();
    std::unique_ptr<Receiver> a = std::make_unique<Receiver>(log, "a");
    std::unique_ptr<Receiver> b = std::make_unique<Receiver>(log, "b");
    std::unique_ptr<Receiver> c = std::make_unique<Receiver>(log, "c");
    // Left unconnected by the constructor, for the case that connects it during an emission.
    std::unique_ptr<Receiver> late = std::make_unique<Receiver>(log, "late");

    Emission()
    {
        a->connectTo(*signal);
        b->connectTo(*signal);
        c->connectTo(*signal);
    }

    void emit(int value)
    {
        // A callback of the first emission may have ended the signal, and then the second has
        // nothing to call.
        if (signal)
            signal->emit(value);
    }
};

TEST(Signal, SurvivesCallbacksThatChangeItsConnections)
{
    struct Case {
        const char* name;
        std::function<void(Emission&)> arrange;
        std::vector<std::string> expected;
    };
    // Emissions 1 and 2 follow each other in each case. A connection made during an emission is
    // first called by the next, hence late2 without late1, while one that is cut is skipped at
    // once. An inner emission runs to its end inside the outer: a9, b9 and c9 stand between b1 and
    // c1, and b does not emit a third time because its action was cleared.
    const Case cases[] = {
        {"a connects another", [](Emission& e) { e.a->duringCall = [&e] { e.late->connectTo(*e.signal); }; },
            {"a1", "b1", "c1", "a2", "b2", "c2", "late2"}},
        {"a ends b", [](Emission& e) { e.a->duringCall = [&e] { e.b.reset(); }; }, {"a1", "c1", "a2", "c2"}},
        {"b ends itself", [](Emission& e) { e.b->duringCall = [&e] { e.b.reset(); }; }, {"a1", "b1", "c1", "a2", "c2"}},
        {"b disconnects c", [](Emission& e) { e.b->duringCall = [&e] { e.c->disconnectAll(); }; },
            {"a1", "b1", "a2", "b2"}},
        {"b ends the signal", [](Emission& e) { e.b->duringCall = [&e] { e.signal.reset(); }; }, {"a1", "b1"}},
        {"b emits again", [](Emission& e) { e.b->duringCall = [&e] { e.signal->emit(9); }; },
            {"a1", "b1", "a9", "b9", "c9", "c1", "a2", "b2", "c2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Emission emission;
        c.arrange(emission);
        emission.emit(1);
        emission.emit(2);
        EXPECT_EQ(emission.log, c.expected);
    }
}

TEST(Signal, SignalAndClientMayEndInEitherOrder)
{
    std::vector<std::string> log;
    {
        auto signal = std::make_unique<IntSignal>();
        Receiver receiver(log, "r");
        receiver.connectTo(*signal);
        // The receiver outlives the signal here, so its own end must not reach for a connection
        // into the destroyed signal.
        signal.reset();
    }
    {
        IntSignal signal;
        auto receiver = std::make_unique<Receiver>(log, "r");
        receiver->connectTo(signal);
        receiver.reset();
        signal.emit(1);
        EXPECT_FALSE(signal.isConnected());
        // A signal that lost its last connection calls the next one.
        Receiver next(log, "n");
        next.connectTo(signal);
        EXPECT_TRUE(signal.isConnected());
        signal.emit(2);
    }
    EXPECT_EQ(log, std::vector<std::string> {"n2"});
}

TEST(Signal, CopiesCarryNoConnections)
{
    std::vector<std::string> log;
    IntSignal signal;
    Receiver receiver(log, "r");
    receiver.connectTo(signal);

    IntSignal copy(signal);
    EXPECT_FALSE(copy.isConnected());
    copy.emit(1);
    // Copies the log and the name but not the connection; otherwise the next emission would log r2
    // twice.
    Receiver copiedReceiver(receiver);
    signal.emit(2);
    // Assignment brings no connections to the target and leaves those of the source, so the last
    // emission logs r3 once.
    copy = signal;
    signal.emit(3);
    EXPECT_EQ(log, (std::vector<std::string> {"r2", "r3"}));
}

// Holds its client last, so that the client ends first and waits for a running callback before the rest goes.
struct SlowReceiver {
    SlowReceiver(std::atomic<bool>& entered, std::atomic<bool>& ended, std::atomic<bool>& done)
        : inCallback(entered), ending(ended), callbackDone(done)
    {
    }

    // These flags belong to the test, because they are read after the receiver has been deleted.
    std::atomic<bool>& inCallback;
    std::atomic<bool>& ending;
    std::atomic<bool>& callbackDone;
    int lastValue = 0;
    kpRTB::SignalClient client;

    void onValue(int value)
    {
        inCallback = true;
        // Holds the callback open until the other thread is about to delete the receiver.
        while (!ending)
            std::this_thread::yield();
        // Long enough for a destructor that does not wait to finish first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Writes into the receiver as late as possible: had its destructor not waited, this memory
        // would already be freed.
        lastValue = value;
        callbackDone = true;
    }
};

TEST(Signal, ClientEndedOnAnotherThreadWaitsForItsRunningCallback)
{
    std::atomic<bool> inCallback {false};
    std::atomic<bool> ending {false};
    std::atomic<bool> callbackDone {false};
    IntSignal signal;
    auto* receiver = new SlowReceiver(inCallback, ending, callbackDone);
    signal.addCallback(
        new kpRTB::FunctionArgMember<int, SlowReceiver>(receiver, &SlowReceiver::onValue), receiver->client);

    bool doneWhenEnded = false;
    std::thread ender([&] {
        while (!inCallback)
            std::this_thread::yield();
        ending = true;
        delete receiver;
        // A plain bool is enough: join orders this write before the read in the test.
        doneWhenEnded = callbackDone;
    });
    // Runs onValue on this thread. The ender waits for inCallback, sets ending, then has to stay
    // in delete until the callback returns.
    signal.emit(7);
    ender.join();
    EXPECT_TRUE(doneWhenEnded);
    EXPECT_FALSE(signal.isConnected());
}

// Counts its calls; the client is its last member, so it ends first.
struct CountingReceiver {
    std::atomic<int> calls {0};
    kpRTB::SignalClient client;
    void onValue(int) { ++calls; }
};

TEST(Signal, ConnectsEmitsAndEndsFromManyThreads)
{
    IntSignal signal;
    std::atomic<bool> stop {false};
    std::atomic<int> emissions {0};
    std::thread emitter([&] {
        while (!stop) {
            signal.emit(1);
            ++emissions;
        }
    });
    std::vector<std::thread> connectors;
    for (int t = 0; t < 3; ++t)
        connectors.emplace_back([&signal] {
            for (int round = 0; round < 300; ++round) {
                // Lives for one round, so it ends while the emitter may be calling it, and that
                // end has to wait.
                auto receiver = std::make_unique<CountingReceiver>();
                signal.addCallback(
                    new kpRTB::FunctionArgMember<int, CountingReceiver>(receiver.get(), &CountingReceiver::onValue),
                    receiver->client);
                if (round % 2 == 0)
                    std::this_thread::yield();
            }
        });
    // The connectors finish before the emitter is told to stop, so emissions go on during all
    // their rounds.
    for (auto& connector : connectors)
        connector.join();
    stop = true;
    emitter.join();
    EXPECT_GT(emissions.load(), 0);
    EXPECT_FALSE(signal.isConnected());
}

} // namespace
