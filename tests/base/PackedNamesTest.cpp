/*
 * Fills a PackedNames, reads it back by index, sorts it and fills it again after Clear. Whole
 * lists are compared, so a wrong boundary between two names, a lost empty name or a leftover from
 * before Clear shows as a difference.
 */
#include "base/PackedNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

std::vector<std::string> Names(const PackedNames& names) {
    std::vector<std::string> all;
    // Copies each name into a string of its own, so the list does not depend on the container
    // afterwards.
    for (std::size_t i = 0; i < names.size(); ++i)
        all.emplace_back(names[i]);
    return all;
}

TEST(PackedNames, GivesEachNameWholeInNaturalOrder) {
    PackedNames names;
    // Lengths differ, so a start off by one shows as a cut or joined name.
    for (const char* name : {"10.eml", "a", "2.eml", "", "message with spaces 1.eml", "1.eml"})
        names.Add(name);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"10.eml", "a", "2.eml", "",
                                                      "message with spaces 1.eml", "1.eml"}));
    names.SortNaturally();
    EXPECT_EQ(Names(names), (std::vector<std::string>{"", "1.eml", "2.eml", "10.eml", "a",
                                                      "message with spaces 1.eml"}));
}

TEST(PackedNames, CanBeFilledAgainAfterClear) {
    PackedNames names;
    names.Add("3.eml");
    names.Add("4.eml");
    // Two names go in before and one after, so a start kept by mistake would give a wrong count.
    names.Clear();
    EXPECT_TRUE(names.empty());
    names.Add("5.eml");
    EXPECT_EQ(Names(names), std::vector<std::string>{"5.eml"});
}

}  // namespace
}  // namespace tarnwick
