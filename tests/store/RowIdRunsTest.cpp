// The row ids of a table kept as runs: every id comes back in the order it was added, and
// the ids count as rising exactly when each is above the one before.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "store/pst/RowIdRuns.h"

namespace tarnwick::store::pst {
namespace {

TEST(RowIdRunsTest, GivesBackTheIdsInTheirOrder) {
    std::vector<std::uint32_t> manyMessages;
    for (std::uint32_t index = 0x10001; index < 0x10001 + 5000; ++index)
        manyMessages.push_back(index << 5 | 4);
    const struct {
        const char* name;
        std::vector<std::uint32_t> ids;
    } cases[] = {
        {"none", {}},
        {"one", {7}},
        {"messages of one folder", manyMessages},
        {"steps that change", {0, 1, 2, 10, 20, 30, 31, 100, 0xFFFFFFFF}},
        {"a gap in a run, then the run again", {32, 64, 96, 160, 192, 224}},
        {"the same id twice", {5, 6, 6, 7}},
        {"falling", {900, 800, 700}},
        {"rising, then below an earlier one", {100, 200, 300, 150, 400}},
        {"a run that starts below the last", {10, 20, 30, 5, 15, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowIdRuns runs;
        for (std::uint32_t id : c.ids)
            runs.Add(id);
        ASSERT_EQ(runs.size(), c.ids.size());
        RowIdRuns::Reader reader(runs);
        std::vector<std::uint32_t> back;
        for (std::size_t i = 0; i < runs.size(); ++i)
            back.push_back(reader.Next());
        EXPECT_EQ(back, c.ids);
        const bool rising =
            std::adjacent_find(c.ids.begin(), c.ids.end(), std::greater_equal<>()) == c.ids.end();
        EXPECT_EQ(runs.Rising(), rising);
    }
}

}  // namespace
}  // namespace tarnwick::store::pst
