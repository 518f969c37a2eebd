#include "reports/markup.h"

namespace keq {

std::string EscapeMarkup(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string> TableMarkup(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::string> lines;
    if (rows.empty())
        return lines;
    for (size_t r = 0; r < rows.size(); ++r) {
        // Style carries to the next line: the data rows end the heading's
        // bold, as the trade-data table's do.
        std::string line = r == 0 ? "\\t\\b" : r == 1 ? "\\n" : std::string();
        for (const std::string& cell : rows[r])
            line += EscapeMarkup(cell) + "\\f";
        if (r + 1 == rows.size())
            line += "\\e";
        lines.push_back(std::move(line));
    }
    lines.push_back("\\s");
    return lines;
}

} // namespace keq
