#pragma once
// Reading a market system's trades from an XML trade list in which every
// trade is two consecutive <Trade> elements, the entry and the exit. The
// reader scans the raw text for literal opening tags; it is no XML parser.
//
//   <Symbol>ES</Symbol> ... <Trades>
//     <Trade> <Year> <Month> <Day> <Hour> <Minute> <Second> <Type> <Quantity> <Price> </Trade>
//     <Trade> <Year> <Month> <Day> <Hour> <Minute> <Second> <Profit> <Price> </Trade>
//     ...
//
// A last element of type buy or sell is an open entry and is left out, as
// are the last two when the last one's <Signal> is "n/a". Numbers are read
// with a point as the decimal separator whatever the locale.
#include <string>
#include <string_view>

namespace keq {

class TradeListTarget;

// Reads the list at `path`. Returns 1 when trades were read, 0 when the
// file was refused with one of these messages (caption "KEQ"):
//   "Problem reading xml file."
//   "XML file of trades is empty."
//   "Invalid xml file. Please select a different file."
//   "Trades not found in xml file. Please select a different file."
//   "Number of entries does not match number of exits. Please correct or select another xml file."
// or, for a trade element without one of the tags it needs (in the order
// above), a message naming the element and the tag; also when the list
// holds more than kMaxReadTrades trades. A refusal leaves the target's
// trades as they were. replace and quiet as for ReadTradesFile; ends with
// CheckTradeDates.
int ReadXmlTrades(TradeListTarget& target, const std::string& path, int replace, int quiet);

// The same from the file's bytes (Windows-1252; a zero byte ends the text).
// Empty bytes are the empty file.
int ReadXmlTradesText(TradeListTarget& target, std::string_view bytes, int replace, int quiet);

} // namespace keq
