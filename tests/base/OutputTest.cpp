/*
 * Checks the two printf-style message outputs and the stop watch of kpOS. A sink, a callable set
 * by the host, receives the formatted text; without one, messages are dropped. The tests collect
 * what the sink gets and compare it after the sink is removed or the writing threads are joined.
 */
#include <kpOS/AppOutput.h>
#include <kpOS/DebugChannel.h>
#include <kpOS/StopWatch.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(DebugChannel, WritesToTheHostsSinkOnly)
{
    kpOS::DebugChannel channel;
    EXPECT_FALSE(channel.hasSink());
    channel.print("unheard %d\n", 1);

    std::vector<std::string> lines;
    channel.setSink([&](const char* text) { lines.emplace_back(text); });
    channel.print("meshCompact: %d vertices, %d triangles\n", 8, 12);
    // An empty callable removes the sink, so the next print must leave lines as it is.
    channel.setSink({});
    channel.print("unheard %d\n", 2);

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "meshCompact: 8 vertices, 12 triangles\n");
}

TEST(DebugChannel, TakesLinesFromManyThreadsWhole)
{
    kpOS::DebugChannel channel;
    std::vector<std::string> lines;
    // The lambda appends without a lock of its own, so it relies on the channel to pass on one
    // line at a time.
    channel.setSink([&](const char* text) { lines.emplace_back(text); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&channel, t] {
            for (int i = 0; i < 100; ++i)
                channel.print("thread %d line %d\n", t, i);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(lines.size(), 400u);
    for (const auto& line : lines)
        EXPECT_EQ(line.rfind("thread ", 0), 0u);
}

TEST(AppOutput, TellsInformationFromErrors)
{
    auto& output = kpOS::AppOutput::getInstance();
    std::vector<std::pair<kpOS::AppOutput::Kind, std::string>> messages;
    output.setSink([&](kpOS::AppOutput::Kind kind, const char* text) { messages.emplace_back(kind, text); });
    output.info("Parameterization %5.1f%% complete\n", 50.0);
    output.error("There must be a boundary for the disk, none found. No changes made.\n");
    // The output is a shared instance that outlives this test, while the sink refers to a local
    // vector, so it has to be removed before returning.
    output.setSink({});
    output.info("unheard\n");

    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, kpOS::AppOutput::Kind::Info);
    // %5.1f pads 50.0 to five characters, which gives the second space; %% prints one percent
    // sign.
    EXPECT_EQ(messages[0].second, "Parameterization  50.0% complete\n");
    EXPECT_EQ(messages[1].first, kpOS::AppOutput::Kind::Error);
}

TEST(StopWatch, StopHoldsAndClearRestarts)
{
    kpOS::StopWatch watch;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double stopped = watch.stop();
    // Times are in seconds. The bound is a little under the 5 ms slept, to allow for clock
    // granularity.
    EXPECT_GE(stopped, 0.004);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(watch.elapsed(), stopped);
    // clear() hands back the held time and starts again from zero, so the next reading is small.
    EXPECT_EQ(watch.clear(), stopped);
    EXPECT_LT(watch.elapsed(), stopped);
}

} // namespace
