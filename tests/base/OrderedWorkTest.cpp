/*
 * Runs OrderedWork with a work function called on several threads and a take function that
 * receives the results in index order. The work is made uneven on purpose, so a result that is
 * ready early has to wait for its turn. The tests cover a full run, a stop asked for by take, and
 * an exception thrown by the work.
 */
#include "base/OrderedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

// Items finish out of their order: every seventh takes longer, so later ones overtake it.
std::size_t SlowNow(std::size_t i) {
    // Items 3, 10, 17 and so on are the slow ones.
    if (i % 7 == 3) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return i * 3 + 1;
}

TEST(OrderedWork, TakesEveryItemInOrderWhateverTheThreadCount) {
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{17}, std::size_t{1000}}) {
        for (const unsigned threads : {1U, 2U, 4U, 9U}) {
            std::vector<std::size_t> taken;
            OrderedWork<std::size_t>::Run(count, threads, SlowNow,
                                          [&](std::size_t i, std::size_t&& value) {
                                              // The size of the vector is the index due next, so a
                                              // skipped, repeated or early item fails here. The
                                              // vector has no lock: take must not run on two
                                              // threads at once.
                                              EXPECT_EQ(i, taken.size());
                                              taken.push_back(value);
                                              return true;
                                          });
            ASSERT_EQ(taken.size(), count) << count << " items on " << threads << " threads";
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(taken[i], i * 3 + 1) << "item " << i << " on " << threads << " threads";
            }
        }
    }
}

TEST(OrderedWork, StopsAfterTheItemWhoseTakeSaysSo) {
    // Atomic because the work function counts on several threads.
    std::atomic<std::size_t> worked{0};
    std::vector<std::size_t> taken;
    OrderedWork<std::size_t>::Run(
        5000, 4,
        [&](std::size_t i) {
            ++worked;
            return SlowNow(i);
        },
        [&](std::size_t i, std::size_t&&) {
            taken.push_back(i);
            // Item 40 is still taken and then returns false, which makes 41 items.
            return i < 40;
        });
    ASSERT_EQ(taken.size(), 41U);
    EXPECT_EQ(taken.back(), 40U);
    // The workers run ahead by at most their window, not through the whole count.
    EXPECT_LT(worked.load(), 41U + 8U * 4U + 4U);
}

TEST(OrderedWork, RethrowsAFailingItemAtItsTurn) {
    std::vector<std::size_t> taken;
    EXPECT_THROW(OrderedWork<std::size_t>::Run(
                     300, 4,
                     [](std::size_t i) {
                         // Item 122 is a slow one (122 % 7 is 3), so 123 can fail while 122 is
                         // still being worked on; 122 must be taken all the same before the
                         // exception reaches the caller.
                         if (i == 123) {
                             throw std::runtime_error("item 123 failed");
                         }
                         return SlowNow(i);
                     },
                     [&](std::size_t i, std::size_t&&) {
                         taken.push_back(i);
                         return true;
                     }),
                 std::runtime_error);
    ASSERT_EQ(taken.size(), 123U);
    EXPECT_EQ(taken.back(), 122U);
}

}  // namespace
}  // namespace tarnwick
