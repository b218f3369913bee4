/*
 * Checks that FormatThousands puts a dot between each group of three digits and keeps a leading
 * minus sign outside the grouping.
 */
#include "platform/numformat.h"

#include <gtest/gtest.h>

namespace lmv::platform {
namespace {

TEST(NumFormat, GroupsThousandsWithDots) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1.000"},
        {123456, "123.456"},
        {1234567, "1.234.567"},
        {-1000, "-1.000"},
        {2147483647, "2.147.483.647"},
        {-2147483648LL, "-2.147.483.648"},
    };
    // The 32-bit limits show that the minus sign is never grouped with the digits.
    for (auto [value, text] : cases) EXPECT_EQ(FormatThousands(value), text);
}

}  // namespace
}  // namespace lmv::platform
