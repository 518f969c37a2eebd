#include "trades/xml_trade_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/ole_date.h"
#include "platform/save_file.h"
#include "trades/shared_functions.h"
#include "trades/tokenizer.h"
#include "trades/trade_list_target.h"
#include "trades/trade_text_reader.h"

namespace keq {

namespace {

constexpr char kProblemReading[] = "Problem reading xml file.";
constexpr char kEmptyList[] = "XML file of trades is empty.";
constexpr char kInvalidList[] = "Invalid xml file. Please select a different file.";
constexpr char kNoTrades[] = "Trades not found in xml file. Please select a different file.";
constexpr char kUnpaired[] =
    "Number of entries does not match number of exits. Please correct or select another xml file.";

constexpr std::string_view kTradeTag = "<Trade>";

// One symbol is copied into every trade; a longer one is no symbol but a
// damaged file, and copying it would multiply its size by the trade count.
constexpr size_t kMaxSymbolBytes = 255;

std::string LowerTrimmed(std::string_view s)
{
    size_t b = 0, e = s.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    std::string out(s.substr(b, e - b));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Keeps at most `limit` bytes without cutting a UTF-8 sequence in two.
std::string TruncatedUtf8(std::string s, size_t limit)
{
    if (s.size() <= limit)
        return s;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

std::string Tag(std::string_view name)
{
    std::string tag;
    tag.reserve(name.size() + 2);
    tag.push_back('<');
    tag.append(name);
    tag.push_back('>');
    return tag;
}

// The text of the element `name` whose tag is at `pos`, read no further
// than `limit`: without a closing tag the text would otherwise run to the
// end of the file for every element, which grows with the square of the
// file's size.
std::string ElementText(std::string_view text, size_t pos, std::string_view name, size_t limit)
{
    return GetXmlElementText(text.substr(0, limit), pos, name);
}

// Reads one trade element, text[begin, end), tag after tag in the order
// given; each tag must follow the one before it inside the element.
class ElementReader {
public:
    ElementReader(std::string_view text, size_t begin, size_t end)
        : text_(text), pos_(begin), end_(end)
    {
    }

    // False (and the missing tag remembered) when the element lacks it.
    bool Next(std::string_view name, std::string& out)
    {
        const std::string tag = Tag(name);
        const size_t at = text_.substr(0, end_).find(tag, pos_);
        if (at == std::string_view::npos) {
            missing_ = std::string(name);
            return false;
        }
        out = ElementText(text_, at, name, end_);
        pos_ = at + tag.size();
        return true;
    }
    const std::string& missing() const { return missing_; }

private:
    std::string_view text_;
    size_t pos_;
    size_t end_;
    std::string missing_;
};

// Year to Second of an element; a date when year, month and day are all
// above 0 and form a real date and time, else null.
bool ReadDate(ElementReader& in, OleDate& out)
{
    static constexpr std::array<std::string_view, 6> kParts = {"Year", "Month",  "Day",
                                                               "Hour", "Minute", "Second"};
    std::array<int32_t, 6> v{};
    std::string s;
    for (size_t i = 0; i < kParts.size(); ++i) {
        if (!in.Next(kParts[i], s))
            return false;
        v[i] = ParsePlainInt(s);
    }
    out = OleDate();
    if (v[0] > 0 && v[1] > 0 && v[2] > 0) {
        const OleDate d = OleDate::fromParts(v[0], v[1], v[2], v[3], v[4], v[5]);
        if (d.isValid())
            out = d;
    }
    return true;
}

std::string MissingTagText(int64_t element, const std::string& tag)
{
    return "Invalid xml file: trade element " + std::to_string(element) + " has no <" + tag +
        "> element. Please select a different file.";
}

int Refuse(const std::string& text)
{
    ShowMessageBox(text);
    return 0;
}

} // namespace

int ReadXmlTradesText(TradeListTarget& target, std::string_view bytes, int replace, int quiet)
{
    try {
        if (bytes.empty())
            return Refuse(kEmptyList);
        // The file as the scanner sees it: a zero byte ends it.
        const std::string_view text = TokenizerText(bytes);

        const size_t symbolAt = text.find("<Symbol>");
        if (symbolAt == std::string_view::npos)
            return Refuse(kInvalidList);
        const size_t tradesAt = text.find("<Trades>", symbolAt + 8);
        if (tradesAt == std::string_view::npos)
            return Refuse(kNoTrades);

        // Every trade element, by the start of its tag.
        std::vector<size_t> elements;
        for (size_t at = text.find(kTradeTag, tradesAt + 8); at != std::string_view::npos;
             at = text.find(kTradeTag, at + kTradeTag.size()))
            elements.push_back(at);
        const int64_t count = static_cast<int64_t>(elements.size());
        const size_t last = count > 0 ? elements.back() + kTradeTag.size() : tradesAt + 8;

        // An open position at the end of the list has no exit: a last
        // element that is an entry (buy or sell) is left out, and one whose
        // signal says n/a takes its entry with it.
        int64_t complete = count;
        const size_t typeAt = text.find("<Type>", last);
        const std::string lastType = LowerTrimmed(GetXmlElementText(text, typeAt, "Type"));
        if (typeAt != std::string_view::npos && (lastType == "buy" || lastType == "sell")) {
            complete = count - 1;
        } else {
            const size_t signalAt = text.find("<Signal>", last);
            if (signalAt != std::string_view::npos &&
                LowerTrimmed(GetXmlElementText(text, signalAt, "Signal")) == "n/a")
                complete = count - 2;
        }
        // Fewer elements than the open position takes leave no trade.
        complete = std::max<int64_t>(complete, 0);
        if (complete % 2 != 0)
            return Refuse(kUnpaired);
        const int64_t pairs = complete / 2;
        if (!CheckReadSize(target, pairs, replace))
            return 0;

        const std::string symbol =
            TruncatedUtf8(ElementText(text, symbolAt, "Symbol", text.size()), kMaxSymbolBytes);

        std::vector<ReadTradeFields> records;
        records.reserve(static_cast<size_t>(pairs));
        std::string s;
        for (int64_t k = 0; k < pairs; ++k) {
            const size_t e = static_cast<size_t>(2 * k);
            // An element reaches to the next trade element's tag.
            const size_t entryEnd = elements[e + 1];
            const size_t exitEnd = e + 2 < elements.size() ? elements[e + 2] : text.size();

            ReadTradeFields r;
            r.symbol = symbol;
            ElementReader entry(text, elements[e] + kTradeTag.size(), entryEnd);
            if (!ReadDate(entry, r.entryDate) || !entry.Next("Type", s))
                return Refuse(MissingTagText(e + 1, entry.missing()));
            r.direction = LowerTrimmed(s) == "buy" ? 1 : -1;
            if (!entry.Next("Quantity", s))
                return Refuse(MissingTagText(e + 1, entry.missing()));
            r.size = ParsePlainInt(s);
            if (!entry.Next("Price", s))
                return Refuse(MissingTagText(e + 1, entry.missing()));
            r.entryPrice = ParsePlainNumber(s);
            r.hasEntryPrice = r.entryPrice != 0.0 ? 1 : 0;

            ElementReader exit(text, elements[e + 1] + kTradeTag.size(), exitEnd);
            if (!ReadDate(exit, r.exitDate) || !exit.Next("Profit", s))
                return Refuse(MissingTagText(e + 2, exit.missing()));
            bool numeric = true;
            r.profitLoss = ParsePlainNumber(s, &numeric);
            // An empty profit reads as a given 0; only a value no double
            // holds is not given.
            r.hasProfitLoss = numeric ? 1 : 0;
            if (!exit.Next("Price", s))
                return Refuse(MissingTagText(e + 2, exit.missing()));
            r.exitPrice = ParsePlainNumber(s);
            r.hasExitPrice = r.exitPrice != 0.0 ? 1 : 0;
            records.push_back(std::move(r));
        }
        return StoreReadTrades(target, records, replace, quiet);
    } catch (const std::exception& e) {
        return Refuse(std::string("Could not read the xml file: ") + e.what());
    }
}

int ReadXmlTrades(TradeListTarget& target, const std::string& path, int replace, int quiet)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status))
        return Refuse(kProblemReading);
    std::string bytes;
    if (!ReadWholeFile(path, bytes, nullptr))
        return Refuse(kProblemReading);
    return ReadXmlTradesText(target, bytes, replace, quiet);
}

} // namespace keq
