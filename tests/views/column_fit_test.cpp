// The desktop's rule for a list's widths, as numbers: the first column takes
// what the others leave, never less than the widest shown other or a third
// of the list; below that the others shrink in proportion.
#include "views/column_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(FitColumnWidths, FirstTakesTheRestButNeverLessThanTheWidestOtherOrAThird) {
    struct Case {
        int available;
        std::vector<int> wanted;
        std::vector<int> shown;
    };
    const Case cases[] = {
        // Room for all: the others keep what they want.
        {1000, {0, 142, 60, 150, 110}, {538, 142, 60, 150, 110}},
        // The list is a third too narrow: the others give up together.
        {560, {0, 142, 60, 150, 110}, {189, 114, 48, 121, 88}},
        // The widest other decides where a third would still let it pass.
        {300, {0, 250, 10}, {148, 147, 5}},
        // No others, and no room at all.
        {400, {0}, {400}},
        {0, {0, 100, 100}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int> shown(c.wanted.size());
        FitColumnWidths(c.available, c.wanted.data(), static_cast<int>(c.wanted.size()), shown.data());
        EXPECT_EQ(shown, c.shown) << c.available;
        int sum = 0;
        for (int width : shown) sum += width;
        EXPECT_EQ(sum, c.available) << c.available;
        const int widest = shown.size() > 1 ? *std::max_element(shown.begin() + 1, shown.end()) : 0;
        EXPECT_GE(shown[0], widest) << c.available;
        EXPECT_GE(shown[0] * 3, c.available - 2) << c.available;
    }
}

}  // namespace
