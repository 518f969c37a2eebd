#include "reports/markup.h"

#include <gtest/gtest.h>

namespace keq {
namespace {

TEST(TableMarkup, HeaderBoldRowsNormalCellsEscapedTableClosed)
{
    const std::vector<std::string> lines =
        TableMarkup({{"Trade", "Symbol"}, {"1", "a\\tb"}, {"2", "Long"}});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "\\t\\bTrade\\fSymbol\\f");
    // The first data row ends the header's bold, which would carry on to
    // every row; a backslash in a cell can never open a table.
    EXPECT_EQ(lines[1], "\\n1\\fa\\\\tb\\f");
    EXPECT_EQ(lines[2], "2\\fLong\\f\\e");
    EXPECT_EQ(lines[3], "\\s");
    EXPECT_EQ(TableMarkup({{"Head"}, {"row"}})[1], "\\nrow\\f\\e");
    EXPECT_EQ(TableMarkup({{"Only"}}).front(), "\\t\\bOnly\\f\\e");
    EXPECT_TRUE(TableMarkup({}).empty());
}

} // namespace
} // namespace keq
