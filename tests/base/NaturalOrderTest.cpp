/*
 * Sorts shuffled names with NaturalLess and compares them with orders written out by hand. The
 * table covers digit runs compared by value, ties between equal values, prefixes, very long
 * numbers and bytes above 127. After each sort the comparison is also tried on a name against
 * itself.
 */
#include "base/NaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

TEST(NaturalOrder, SortsNumberedNamesByValue) {
    struct Case {
        const char* name;
        std::vector<std::string> shuffled;
        std::vector<std::string> sorted;
    };
    // "a9b" comes before "a10b" because 9 is less than 10, though byte order says otherwise. 007,
    // 07 and 7 are equal in value, so their bytes decide.
    const std::vector<Case> cases = {
        {"an export's numbered files",
         {"10.eml", "1.eml", "100.eml", "2.eml", "11.eml", "9.eml"},
         {"1.eml", "2.eml", "9.eml", "10.eml", "11.eml", "100.eml"}},
        {"numbers inside names", {"a10b", "a9b", "a9a", "b1"}, {"a9a", "a9b", "a10b", "b1"}},
        {"zero padding ties fall back to byte order",
         {"7.eml", "07.eml", "6.eml", "007.eml"},
         {"6.eml", "007.eml", "07.eml", "7.eml"}},
        {"a prefix first", {"ab", "a", "a1", ""}, {"", "a", "a1", "ab"}},
        {"numbers longer than any integer",
         {"123456789012345678901234567890.eml", "99999999999999999999.eml", "3.eml"},
         {"3.eml", "99999999999999999999.eml", "123456789012345678901234567890.eml"}},
        {"bytes above 127 after ASCII",
         {"\xc3\xa9.eml", "z.eml", "1.eml"},
         {"1.eml", "z.eml", "\xc3\xa9.eml"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names = c.shuffled;
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
        EXPECT_EQ(names, c.sorted) << c.name;
        for (const std::string& name : names) {
            // std::sort needs a strict order; a comparison that calls a name less than itself
            // makes its behaviour undefined.
            EXPECT_FALSE(NaturalLess(name, name)) << c.name << ": irreflexive";
        }
    }
}

}  // namespace
}  // namespace tarnwick
