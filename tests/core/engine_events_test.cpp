/*
 * Checks the queue that carries engine events from working threads to the one that shows them.
 * Posting functions append an event, and take_all() hands over everything queued so far and leaves
 * the queue empty, without waiting for more. The second test posts from several threads while
 * draining, where order is promised within each thread but not between them.
 */
#include "core/engine_events.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/event_printers.h"

namespace vistrel {
namespace {

TEST(EngineEvents, TakeAllReturnsEverythingInPostingOrderAndNeverWaits) {
    EngineEventQueue events;
    EXPECT_TRUE(events.take_all().empty());
    post_log(events, "one");
    post_progress(events, 12.5, "clip.mp4: image 1 of 8");
    post_logged_status(events, "clip.mp4: GPU failed, retrying on CPU");
    events.post(VideoStartedEvent{2, 3, "clip.mp4"});
    EXPECT_EQ(events.take_all(), (std::deque<EngineEvent>{
                                     LogEvent{"one"}, ProgressEvent{12.5, "clip.mp4: image 1 of 8"},
                                     StatusEvent{"clip.mp4: GPU failed, retrying on CPU", true},
                                     VideoStartedEvent{2, 3, "clip.mp4"}}));
    EXPECT_TRUE(events.take_all().empty());
}

TEST(EngineEvents, PostersOnManyThreadsKeepTheirOwnOrder) {
    EngineEventQueue events;
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 2000;
    std::vector<std::deque<EngineEvent>> drained;
    std::vector<std::thread> posters;
    for (int t = 0; t < THREADS; ++t) {
        posters.emplace_back([&events, t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                // The value holds both thread and position: 4001 is thread 2, position 1.
                post_progress(events, t * PER_THREAD + i);
            }
        });
    }
    // Drain while they post, as the window's pump does.
    std::size_t total = 0;
    // Ends once all 8000 events are taken; a lost event would keep it running.
    while (total < THREADS * PER_THREAD) {
        drained.push_back(events.take_all());
        total += drained.back().size();
    }
    for (auto& poster : posters) {
        poster.join();
    }
    // Starts at -1 so that thread 0's first value, 0, counts as an increase.
    std::vector<int> last(THREADS, -1);
    for (const auto& batch : drained) {
        for (const auto& event : batch) {
            const int value = static_cast<int>(std::get<ProgressEvent>(event).percent);
            const int thread = value / PER_THREAD;
            EXPECT_GT(value, last[thread]);
            last[thread] = value;
        }
    }
}

}  // namespace
}  // namespace vistrel
