#pragma once
// The texts that name the 17 position-sizing methods and show their
// parameters: long, column, parameter and short names, one-line summaries,
// labelled report listings, and the entries of the sizing dialogs' method
// list. All functions are pure; they read the record and never change it.
//
// Size wording ("unit variant"): trade in units on -> units; otherwise
// stocks/forex (vehicle non-zero) -> shares; otherwise futures -> contracts.
//
// Number texts, in the caller's locale:
//   N0(x) = FormatLocaleNumber(x, number, not locale defaults)  (no decimals)
//   M(x)  = FormatLocaleNumber(x, money, locale defaults)
//   S4(x) = FormatSignificant(x, 4)
#include <cstdint>
#include <string>
#include <vector>

#include "platform/locale_info.h"

namespace keq {

class Analysis;

// Long name of the record's method in its size wording ("Fixed Contracts",
// "Fixed Amount/Share", "Kelly Formula", ...); "Unknown" outside 0..16.
std::string GetPSMethodName(const Analysis& record);
// Column header of the per-trade parameter of the record's method ("Fix
// Cntr", "% Vol", "No param", ...); "Unknown" outside 0..16.
std::string GetPSMethodColumnName(const Analysis& record);
// Name of the main (optimised) parameter of the record's method ("Number
// of Shares", "Delta", "NA", ...); "Unknown" outside 0..16.
std::string GetPSParamName(const Analysis& record);
// Size-neutral short name of a method number ("Fixed Size", "As Given",
// ...); "Unknown" outside 0..16.
std::string GetPSMethodShortName(int method);

// One-line summary of `method` with the parameter values p1..p3 as given
// (e.g. "Initial = 1 contracts, Delta = $1,000.00, Delta Frac = 1.000");
// only the size wording comes from the record. "NA" for methods without a
// parameter and numbers outside 0..15.
void GetPSSummaryText(const Analysis& record, std::string& text, int method, double p1, double p2,
                      double p3, Lcid lcid);
std::string GetPSSummaryText(const Analysis& record, int method, double p1, double p2, double p3,
                             Lcid lcid);

// Labelled listing of the record's method and parameters for reports:
// lines is resized to count (2, 4 or 6) and holds label, value, label,
// value, ... The parameter source decides the values:
//   in-sample / walk-forward: use sliding window on and the method's
//     walk-forward record holds a result with its window optima; the
//     optimised parameter reads "Sliding Window, In-Sample" or
//     "Sliding Window, Walk-forward";
//   optimal: otherwise use optimum on and the method's all-trades record
//     holds a result; parameters come from that record and the optimised
//     one reads "<value> (Optimal)";
//   user: otherwise, the record's parameters (absolute values).
void GetPSParamListing(const Analysis& record, std::vector<std::string>& lines, int32_t& count,
                       Lcid lcid);

// The sizing dialogs' method list: position -> method 5, 0, 14, 1, 15, 6,
// 2, 7, 8, 3, 4, 9, 10, 11, 12, 13, 16. The market system's page lists
// positions 0..kPSListMarketSystemCount-1 (Undefined is not offered).
constexpr int kPSListPositionCount = 17;
constexpr int kPSListMarketSystemCount = 16;
// Method at a list position; 16 (Undefined) outside 0..16.
int PSMethodAtListPosition(int position);
// List position of a method; 16 outside 0..16.
int PSListPositionOfMethod(int method);

// Texts a sizing dialog shows for the method at list `position`: its
// name, the caption and unit of each of the three parameter boxes, the
// notes, and which boxes to show (1 shown, 0 hidden). Sizes are worded
// "shr/cntr" when `portfolio` is non-zero, else by the record's size
// wording. Returns the method; 16 with the name "None" and no notes for a
// position outside 0..16.
int32_t GetPSMethodDescription(const Analysis& record, int position, std::string& name,
                               std::string& caption1, std::string& unit1, std::string& caption2,
                               std::string& unit2, std::string& caption3, std::string& unit3,
                               std::string& notes, int32_t& show1, int32_t& show2, int32_t& show3,
                               int portfolio);

} // namespace keq
