#pragma once
// Commands of the report windows' context menus that the main menus do not
// carry (Copy and Help are the shared ids of resources/command_ids.h).
namespace keq::ui {

enum ReportCommand : int {
    kReportSaveToFile = 200, // "&Save to File..."
    kReportPrint = 274,      // "&Print..."
    kCopyToCsv = 32914,      // "Copy to CS&V"
    kCopyToHtml = 32916,     // "Copy to HT&ML"
};

// Context menus: 321 of the result windows, 358 "FloatTradeView" of the
// equity tables.
constexpr int kReportMenu = 321;
constexpr int kEquityTableMenu = 358;

} // namespace keq::ui
