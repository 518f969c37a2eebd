#pragma once
// Delimited-text tokenizer shared by every reader of trade files, of saved
// layouts and by the layout preview. It works in place on the raw 8-bit
// bytes of a file; positions are byte offsets into `text`.
//
// The text ends at its first zero byte or at the end of the view, whichever
// comes first; nothing at or after that point is ever read, so any bytes are
// safe and no terminator has to be appended. A position past the end counts
// as the end.
//
// Terms:
//  - a line-break run is a maximal run of CR and LF in any mixture; it ends
//    a physical line, so empty lines vanish into the break before them;
//  - a physical line is the text up to the next CR, LF or end, with the
//    line-break run that follows;
//  - a logical line is one physical line, or two when `merge` is set; the
//    break between the two then separates fields like a delimiter;
//  - `delimiters` is the set of separator characters (may be empty: each
//    logical line is then one field). Double quotes protect delimiters and
//    line breaks inside a field, never beyond the end of the logical line.
//
// Cost: every call is linear in the bytes it passes over. NextFieldStart
// finds the end of the logical line from its start on each call; code that
// walks all fields of a line takes that end once from SkipLogicalLine and
// calls NextFieldStartBefore.
#include <cstddef>
#include <string>
#include <string_view>

namespace keq {

constexpr int kMaxLineFields = 1000;

// The text as the tokenizer sees it: `bytes` up to its first zero byte.
std::string_view TokenizerText(std::string_view bytes);

// Start of the logical line after the one at `pos` (one physical line and
// its break run, twice when merging), or the end of the text.
size_t SkipLogicalLine(std::string_view text, size_t pos, bool merge);

// Start of the field after the one starting at `pos`, within the logical
// line that starts at `lineStart`; the end of that line when no field
// follows. A delimiter, CR or LF at `pos` is an empty field of its own, so
// "a,b," ends in two empty fields before CR LF and in one before LF alone.
size_t NextFieldStart(std::string_view delimiters, std::string_view text, size_t pos,
                      size_t lineStart, bool merge);
// The same with the end of the logical line already known.
size_t NextFieldStartBefore(std::string_view delimiters, std::string_view text, size_t pos,
                            size_t lineEnd);

// Number of fields of the logical line starting at `lineStart`, at most
// 1000; 0 at the end of the text.
int CountLineFields(std::string_view delimiters, std::string_view text, size_t lineStart,
                    bool merge);

// Number of logical lines of the text, leaving out the run of blank lines
// at its end (a blank line holds only delimiters, blanks, CR and LF; blank
// lines in the middle count).
int CountTextLines(std::string_view delimiters, std::string_view text, bool merge);

// The cleaned text of the field starting at `pos`, as UTF-8 (the bytes are
// Windows-1252): empty when `pos` holds a delimiter, CR, LF or the end;
// otherwise the field's bytes with trailing, then leading commas,
// semicolons, blanks, tabs, LF and CR removed (whatever the delimiters),
// every double quote, '%' and ')' removed and every '(' turned into '-',
// so (250) reads as -250 and 12% as 12.
std::string GetFieldText(std::string_view delimiters, std::string_view text, size_t pos,
                         bool merge);

} // namespace keq
