/*
 * Checks the queue that carries messages from working threads to the window. The queue_ functions
 * post, and take_all hands over all that is waiting as one batch and leaves the channel empty. One
 * test looks at content and order on a single thread; the other drains while four threads post and
 * checks the order within each thread, since the order between threads is not fixed.
 */
#include "core/progress_channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vistrel {
namespace {

TEST(ProgressChannel, TakeAllReturnsEverythingInPostingOrderAndNeverWaits) {
    ProgressChannel channel;
    EXPECT_TRUE(channel.take_all().empty());
    queue_log(channel, "one");
    queue_progress(channel, 12.5);
    queue_done_message(channel, "Finished", "Done.");
    queue_finish(channel);
    const auto taken = channel.take_all();
    // Has to stop the test on a wrong size, because the lines below index the batch.
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0], (ProgressMessage{"log", QString("one"), {}, {}}));
    EXPECT_EQ(taken[1], (ProgressMessage{"progress", 12.5, {}, {}}));
    EXPECT_EQ(taken[2], (ProgressMessage{"done_message", {}, "Finished", "Done."}));
    EXPECT_EQ(taken[3].action, "finish");
    EXPECT_TRUE(channel.take_all().empty());
}

TEST(ProgressChannel, PostersOnManyThreadsKeepTheirOwnOrder) {
    ProgressChannel channel;
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 2000;
    std::vector<std::deque<ProgressMessage>> drained;
    std::vector<std::thread> posters;
    for (int t = 0; t < THREADS; ++t) {
        posters.emplace_back([&channel, t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                // The number carries its origin: 4500 is message 500 of thread 2, as 4500 / 2000
                // is 2.
                queue_progress(channel, t * PER_THREAD + i);
            }
        });
    }
    // Drain while they post, as the window's pump does.
    std::size_t total = 0;
    // Ends only once 8000 messages have arrived, so a lost message shows as a test that hangs.
    while (total < THREADS * PER_THREAD) {
        drained.push_back(channel.take_all());
        total += drained.back().size();
    }
    for (auto& poster : posters) {
        poster.join();
    }
    // Starts at -1 because the first value of thread 0 is 0 and has to pass the strict comparison,
    // which also catches repeats.
    std::vector<int> last(THREADS, -1);
    for (const auto& batch : drained) {
        for (const auto& message : batch) {
            const int value = static_cast<int>(std::get<double>(message.value));
            const int thread = value / PER_THREAD;
            EXPECT_GT(value, last[thread]);
            last[thread] = value;
        }
    }
}

}  // namespace
}  // namespace vistrel
