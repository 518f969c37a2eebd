#include "reports/markup.h"

#include <gtest/gtest.h>

namespace keq {
namespace {

TEST(TableMarkup, HeaderBoldCellsEscapedTableClosed)
{
    const std::vector<std::string> lines = TableMarkup({{"Trade", "Symbol"}, {"1", "a\\tb"}});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "\\t\\bTrade\\fSymbol\\f");
    // A backslash in a cell can never open a table.
    EXPECT_EQ(lines[1], "1\\fa\\\\tb\\f\\e");
    EXPECT_EQ(lines[2], "\\s");
    EXPECT_EQ(TableMarkup({{"Only"}}).front(), "\\t\\bOnly\\f\\e");
    EXPECT_TRUE(TableMarkup({}).empty());
}

} // namespace
} // namespace keq
