/*
 * Checks kpUtil::Progress, a tree of progress counters in which a parent hands a child a share of
 * its own range. A child's fraction and captions travel up to the root, whose callback hears of
 * them, while cancellation travels down to the descendants. The later tests use threads, because
 * work and cancellation may come from different ones.
 */
#include <kpUtil/Progress.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using kpUtil::Progress;

TEST(Progress, ClampsAndNeverRunsBackwards)
{
    struct Step {
        double set;
        double expected;
    };
    // Values are clamped to 0 to 1, and a lower one changes nothing: 0.2 after 0.3 leaves 0.3. NaN
    // is ignored as well, and 1.5 becomes 1, after which 0.9 has no effect.
    const Step steps[] = {
        {-0.5, 0.0},
        {0.3, 0.3},
        {0.2, 0.3},
        {std::numeric_limits<double>::quiet_NaN(), 0.3},
        {0.7, 0.7},
        {1.5, 1.0},
        {0.9, 1.0},
    };
    Progress progress;
    for (const auto& step : steps) {
        progress.set(step.set);
        EXPECT_EQ(progress.fraction(), step.expected) << "after set(" << step.set << ")";
    }
}

TEST(Progress, PhasesOfAReusedChildAddUp)
{
    Progress root;
    Progress child;
    // The child now covers 0 to 0.8 of the root, so its 0.5 reads as 0.4 there. The next phase
    // covers 0.8 to 1, where 0.5 reads as 0.8 + 0.2 * 0.5 = 0.9.
    root.subPhase(0.8, child);
    child.set(0.5);
    EXPECT_DOUBLE_EQ(root.fraction(), 0.4);
    // Handing the child a new phase finishes the old one first.
    root.subPhase(0.2, child);
    EXPECT_DOUBLE_EQ(root.fraction(), 0.8);
    EXPECT_EQ(child.fraction(), 0.0);
    child.set(0.5);
    EXPECT_DOUBLE_EQ(root.fraction(), 0.9);
    child.set(1.0);
    EXPECT_EQ(root.fraction(), 1.0);
}

TEST(Progress, NestedPhasesReachOne)
{
    Progress root;
    Progress outer;
    for (int phase = 0; phase < 10; ++phase) {
        root.subPhase(0.1, outer);
        for (int step = 0; step < 3; ++step) {
            // Destroying the inner progress finishes its phase.
            Progress inner;
            outer.subPhase(1.0 / 3.0, inner);
            // Goes halfway only; the destructor at the end of the block has to supply the rest, or
            // outer would stop short of 1.
            inner.set(0.5);
        }
        EXPECT_NEAR(outer.fraction(), 1.0, 1e-12);
        // Holds before outer is handed its next phase, because three finished thirds have already
        // brought outer to 1.
        EXPECT_NEAR(root.fraction(), 0.1 * (phase + 1), 1e-12);
    }
    outer.set(1.0);
    EXPECT_NEAR(root.fraction(), 1.0, 1e-12);
}

TEST(Progress, RefusesToBeItsOwnChild)
{
    Progress root;
    Progress child;
    root.subPhase(0.5, child);
    EXPECT_THROW(root.subPhase(0.5, root), std::invalid_argument);
    // root is already the parent of child, so this would close a loop of parents with no root at
    // the top.
    EXPECT_THROW(child.subPhase(0.5, root), std::invalid_argument);
}

TEST(Progress, ChildSeesItsParentsCancellationFromAnotherThread)
{
    Progress root;
    Progress child;
    Progress grandchild;
    root.subPhase(0.5, child);
    child.subPhase(0.5, grandchild);
    EXPECT_FALSE(grandchild.cancelled());

    std::thread canceller([&root] { root.cancel(); });
    // The deadline turns a cancellation that never arrives into a failed check rather than a test
    // that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!grandchild.cancelled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    canceller.join();
    EXPECT_TRUE(grandchild.cancelled());

    // A child handed a phase later is cancelled as well; cancelling a child leaves its parent alone.
    Progress late;
    root.subPhase(0.1, late);
    EXPECT_TRUE(late.cancelled());
    Progress other;
    Progress otherChild;
    other.subPhase(0.5, otherChild);
    otherChild.cancel();
    EXPECT_FALSE(other.cancelled());
}

TEST(Progress, TellsTheRootsCallbackOfRisesAndCaptions)
{
    Progress root;
    std::vector<std::pair<double, std::string>> told;
    // The callback hears of caption changes as well as rises. The child's caption comes first, at
    // 0; its 0.5 is then 0.5 * 0.5 = 0.25 of the root; the step back to 0.4 is not reported.
    root.setCallback([&](double fraction, const char* caption) { told.emplace_back(fraction, caption); });
    Progress child;
    root.subPhase(0.5, child);
    child.setCaption("Filling hole 1 of 2");
    child.set(0.5);
    child.set(0.4);
    root.setCaption("Filling hole 2 of 2");
    // A caption set on the root does not reach down into the child.
    EXPECT_EQ(child.caption(), "Filling hole 1 of 2");

    const std::vector<std::pair<double, std::string>> expected = {
        {0.0, "Filling hole 1 of 2"},
        {0.25, "Filling hole 1 of 2"},
        {0.25, "Filling hole 2 of 2"},
    };
    EXPECT_EQ(told, expected);
}

TEST(Progress, CallbackRunsOneCallAtATimeFromWorkerThreads)
{
    Progress root;
    std::atomic<int> inside {0};
    std::atomic<bool> overlapped {false};
    // behind and told are plain variables and depend on the property under test, that calls do not
    // overlap. The counter and its flag are atomic, so an overlap can still be detected.
    bool behind = false;
    std::vector<double> told;
    root.setCallback([&](double fraction, const char*) {
        // fetch_add returns the count before the addition, so anything but 0 means that another
        // call is still running.
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        // The callback may use the progress: no lock is held.
        behind = behind || root.fraction() < fraction;
        told.push_back(fraction);
        inside.fetch_sub(1);
    });

    constexpr int numThreads = 8;
    constexpr int numSteps = 500;
    std::vector<std::unique_ptr<Progress>> children;
    for (int t = 0; t < numThreads; ++t) {
        // Held by pointer, so that the children stay at fixed addresses while the vector grows and
        // the workers use them.
        children.push_back(std::make_unique<Progress>());
        root.subPhase(1.0 / numThreads, *children.back());
    }
    // Each span starts at the root's fraction when it is handed over, so all eight children share [0, 1/8].
    std::vector<std::thread> workers;
    for (int t = 0; t < numThreads; ++t)
        workers.emplace_back([&children, t] {
            for (int step = 1; step <= numSteps; ++step)
                children[static_cast<std::size_t>(t)]->set(static_cast<double>(step) / numSteps);
        });
    // The results are read after the joins, when no worker can still be calling back.
    for (auto& worker : workers)
        worker.join();

    EXPECT_FALSE(overlapped.load());
    EXPECT_FALSE(behind);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    // The last report has to be the full 1/8: a final rise must not get lost while another thread
    // is in the callback.
    EXPECT_DOUBLE_EQ(told.back(), 1.0 / numThreads);
    EXPECT_DOUBLE_EQ(root.fraction(), 1.0 / numThreads);
}

} // namespace
