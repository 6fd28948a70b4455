/*
 * Checks a list of video paths that is edited while a batch works through it. add returns the
 * paths it really took, and remove_at goes by position, but next_after goes by entry id, so edits
 * do not shift the walk. The last test reads from a second thread during edits and relies on each
 * call being thread-safe by itself.
 */
#include "core/video_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/qt_printers.h"

namespace vistrel {
namespace {

TEST(VideoList, KeepsOrderAndRefusesExactDuplicatesOnly) {
    VideoList list;
    // The repeat within the same call is refused too; A.mp4 differs in case and counts as another
    // path.
    EXPECT_EQ(list.add({"/v/a.mp4", "/v/b.mp4", "/v/a.mp4", "/v/A.mp4"}),
              QStringList({"/v/a.mp4", "/v/b.mp4", "/v/A.mp4"}));
    EXPECT_TRUE(list.add({"/v/b.mp4"}).isEmpty());
    // Positions are those before the call: 0 is removed once although given twice, and 7 and -1
    // are ignored.
    list.remove_at({0, 7, 0, -1});
    EXPECT_EQ(list.all(), QStringList({"/v/b.mp4", "/v/A.mp4"}));
    EXPECT_EQ(list.add({"/v/a.mp4"}), QStringList({"/v/a.mp4"}));  // removed, so allowed again
    EXPECT_EQ(list.at(2), QString("/v/a.mp4"));
    EXPECT_FALSE(list.at(3).has_value());
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_TRUE(list.add({"/v/b.mp4"}).size() == 1);
}

TEST(VideoList, ABatchWalkNeitherSkipsNorRepeatsWhileTheListIsEdited) {
    VideoList list;
    list.add({"/v/1.mp4", "/v/2.mp4", "/v/3.mp4", "/v/4.mp4"});
    QStringList walked;
    std::optional<quint64> previous;
    const auto step = [&] {
        // Without a previous id the walk starts at the front. The id may belong to an entry that
        // has since been removed.
        const auto entry = list.next_after(previous);
        if (entry) {
            previous = entry->id;
            walked << entry->path;
        }
        return entry.has_value();
    };
    step();                              // 1 is running
    list.remove_at({0});                 // ... and removed from the list meanwhile
    step();                              // 2, not 3
    // The list is now 2, 3, 4, so position 1 is the third video.
    list.remove_at({1});                 // 3 removed before its turn
    // The path of 1 comes back as a new entry with its own id, so it is walked a second time.
    list.add({"/v/5.mp4", "/v/1.mp4"});  // appended: after the others
    while (step()) {
    }
    EXPECT_EQ(walked, QStringList({"/v/1.mp4", "/v/2.mp4", "/v/4.mp4", "/v/5.mp4", "/v/1.mp4"}));
    list.clear();
    EXPECT_FALSE(list.next_after(previous).has_value());
}

TEST(VideoList, WorkerReadsByPositionWhileTheWindowChangesIt) {
    VideoList list;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            // Goes two past the end on purpose, and the list may also shrink between size() and
            // at(); both must give an empty optional.
            for (qsizetype i = 0; i < list.size() + 2; ++i) {
                if (auto path = list.at(i)) {
                    EXPECT_TRUE(path->startsWith("/v/"));
                }
            }
        }
    });
    for (int round = 0; round < 200; ++round) {
        list.add({QStringLiteral("/v/%1.mp4").arg(round), QStringLiteral("/v/x%1.mp4").arg(round)});
        list.remove_at({0});
    }
    done = true;
    reader.join();
    // Each round adds two new paths and removes one, so 200 rounds leave 200.
    EXPECT_EQ(list.size(), 200);
}

}  // namespace
}  // namespace vistrel
