// Reading the dates a user gives for a date range. The expected seconds are from `date -u -d`.

#include "output/MessageSelection.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ParseIsoMoment, DatesAndTimes) {
    struct Case {
        const char* text;
        std::time_t expected;
    };
    const Case cases[] = {
        {"1970-01-01", 0},
        {"2020-01-01", 1577836800},
        {"2000-02-29", 951782400},  // a leap day in a century year divisible by 400
        {"2100-03-01", 4107542400},
        {"1969-12-31T23:59:59", -1},
        {"2024-03-01T10:30", 1709289000},
        {"2024-03-01T10:30:00Z", 1709289000},
        {"2024-03-01 10:30:00", 1709289000},
        {"2024-03-01T12:30:00+02:00", 1709289000},
        {"2024-03-01T05:30-0500", 1709289000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseIsoMoment(c.text), std::optional<std::time_t>(c.expected)) << c.text;
    }
}

TEST(ParseIsoMoment, RefusesWhatIsNoMoment) {
    for (const char* text :
         {"", "2020", "2020-1-01", "2020-13-01", "2020-00-10", "2019-02-29", "2100-02-29",
          "2020-04-31", "2020-01-01T24:00", "2020-01-01T10:60", "2020-01-01T10:00:60",
          "2020-01-01T10", "2020-01-01T10:00+2", "2020-01-01T10:00+24:00", "2020-01-01x",
          "2020-01-01T10:00Zjunk", "yesterday", "01/02/2020"}) {
        EXPECT_FALSE(ParseIsoMoment(text)) << text;
    }
}

TEST(IsoMomentText, ReadsAsUtc) {
    EXPECT_EQ(IsoMomentText(1709289000), "2024-03-01 10:30:00 UTC");
    EXPECT_EQ(IsoMomentText(-1), "1969-12-31 23:59:59 UTC");
}

}  // namespace
}  // namespace tarnwick
