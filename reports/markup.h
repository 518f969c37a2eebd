#pragma once
// The report markup: one string per report line or table row, with
// two-character backslash codes for style (\h heading, \b bold, \n normal,
// \s spacer), tables (\t opens, \e closes, \f ends a cell). A backslash
// before any other character stands for that character.
//
// Any text that comes from outside the builder (titles, descriptions, trade
// symbols, file names) goes through EscapeMarkup, so that it can never
// carry a code: "\t" in a symbol must not open a table.
#include <string>
#include <string_view>
#include <vector>

namespace keq {

// The text with every backslash doubled; reads back as itself.
std::string EscapeMarkup(std::string_view text);

// A table of plain cells as markup lines: the first row is the bold header,
// the rows after it normal, every cell escaped, the table closed after its
// last row, then a spacer.
// No rows give no lines.
std::vector<std::string> TableMarkup(const std::vector<std::vector<std::string>>& rows);

} // namespace keq
