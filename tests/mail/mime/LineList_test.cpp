// Line lists share their storage: appending to one list must never change another that
// shares a block with it.
#include <gtest/gtest.h>

#include "mail/mime/LineList.h"

namespace lmv::mail {
namespace {

TEST(LineList, AddIndexIterateAndText) {
    LineList list{"a", "", "ccc"};
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "a");
    EXPECT_EQ(list[1], "");
    EXPECT_EQ(list[2], "ccc");
    EXPECT_EQ(list.Text(), "a\r\n\r\nccc\r\n");
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a", "", "ccc"}));
    list.Clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    LineList reserved;
    reserved.Reserve(10, 100);  // an empty block holds no line
    EXPECT_EQ(reserved.begin(), reserved.end());
    reserved.Add("x");
    EXPECT_EQ(reserved, (LineList{"x"}));
}

TEST(LineList, SharedBlocksNeverChangeUnderAnotherList) {
    LineList body{"b1", "b2"};
    LineList composed{"header", ""};
    composed.AddAll(body);
    composed.Add("--end--");
    body.Add("b3");  // the shared block must not grow into `composed`
    EXPECT_EQ(composed, (LineList{"header", "", "b1", "b2", "--end--"}));
    EXPECT_EQ(body, (LineList{"b1", "b2", "b3"}));

    LineList copy = composed;
    copy.Add("more");
    composed.Add("other");
    EXPECT_EQ(copy[5], "more");
    EXPECT_EQ(composed[5], "other");
    EXPECT_EQ(copy.size(), 6u);

    body.AddAll(body);  // appending a list to itself doubles it
    EXPECT_EQ(body, (LineList{"b1", "b2", "b3", "b1", "b2", "b3"}));
    LineList moved = std::move(copy);
    EXPECT_EQ(moved.size(), 6u);
}

}  // namespace
}  // namespace lmv::mail
