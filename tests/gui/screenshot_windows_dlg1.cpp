/*
 * Registers the trade-file dialogs for the screenshot program, each built on sample files from
 * `KEQ_SAMPLES_DIR`. The dialogs that need a market system share one static system whose trades
 * come from the tab-separated futures sample with its 13-column layout. Each factory creates a new
 * dialog when called and returns it to the caller.
 */
#include "gui/screenshot_windows_dlg1.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "dialogs/data_labels.h"
#include "dialogs/open_text_files_dlg.h"
#include "dialogs/setup_trades_dlg.h"
#include "dialogs/trade_file_msg_dlg.h"
#include "dialogs/trades_file_format_dlg.h"
#include "engine/market_system.h"
#include "trades/text_file_fmt.h"

#ifndef KEQ_SAMPLES_DIR
// Fallback used when the build does not define the samples folder.
#define KEQ_SAMPLES_DIR "samples"
#endif

namespace {

// With the fallback folder, `Sample("futures_tab.txt")` gives `samples/futures_tab.txt`.
std::string Sample(const char* name)
{
    return std::string(KEQ_SAMPLES_DIR) + "/" + name;
}

// The tab-separated futures sample: a heading line, then 13 labelled columns.
keq::TextFileFmt FuturesLayout()
{
    keq::TextFileFmt layout;
    layout.commaDelimiter = 0;
    layout.tabDelimiter = 1;
    // Both fields are set so exactly one heading line is skipped.
    layout.skipFirstLines = 1;
    layout.linesToSkip = 1;
    const int32_t codes[] = {keq::ColSymbol,     keq::ColEntryDate,  keq::ColEntryTime,
                             keq::ColEntryPrice, keq::ColExitDate,   keq::ColExitTime,
                             keq::ColExitPrice,  keq::ColStopPrice,  keq::ColLongShort,
                             keq::ColSize,       keq::ColProfitLoss, keq::ColRisk,
                             keq::ColTradeType};
    // Must equal the number of entries in `codes`; only that many column codes are copied.
    layout.columnCount = 13;
    for (int k = 0; k < 13; ++k)
        layout.columnCodes[static_cast<size_t>(k)] = codes[k];
    return layout;
}

// The system the data-source dialog shows; it outlives every shot.
keq::MarketSystem& LinkedSystem()
{
    // The lambda runs once, on the first call, so every shot gets the same configured system.
    static keq::MarketSystem system = [] {
        keq::MarketSystem s;
        s.accountLcid = keq::kLcidEnglishUS;
        s.fileLcid = keq::kLcidEnglishUS;
        s.tradesFromFile = 1;
        s.tradesFilePath = Sample("futures_tab.txt");
        s.tradesFileFormat = FuturesLayout();
        return s;
    }();
    return system;
}

} // namespace

void AddTradeFileDialogShots(std::vector<std::pair<QString, std::function<QWidget*()>>>& shots)
{
    shots.emplace_back(QStringLiteral("trades_file_format"), [] {
        return new keq::ui::TradesFileFormatDlg(LinkedSystem(), Sample("futures_tab.txt"),
                                                FuturesLayout(), 1, keq::kLcidEnglishUS);
    });
    shots.emplace_back(QStringLiteral("trades_file_format_tradestation"), [] {
        auto* dialog =
            new keq::ui::TradesFileFormatDlg(LinkedSystem(), Sample("es_tradestation_1033.csv"),
                                             keq::TextFileFmt(), 0, keq::kLcidEnglishUS);
        // The preset combo is found by object name and changed after construction, so the dialog
        // shows the TradeStation preset applied. The lookup result is used without a null check.
        dialog->findChild<QComboBox*>(QStringLiteral("ctl1517"))
            ->setCurrentIndex(keq::ui::kPresetTradeStation);
        return dialog;
    });
    shots.emplace_back(QStringLiteral("setup_trades"),
                       [] { return new keq::ui::SetupTradesDlg(LinkedSystem()); });
    shots.emplace_back(QStringLiteral("open_text_files"),
                       [] { return new keq::ui::OpenTextFilesDlg(); });
    shots.emplace_back(QStringLiteral("trade_file_search"),
                       [] { return new keq::ui::TradeFileMsgDlg(); });
    shots.emplace_back(QStringLiteral("data_labels"), [] {
        QStringList names;
        // The list starts with the no-label entry, then the label of every column code except
        // `ColSkip`, in code order.
        names << QString::fromUtf8(keq::kNoLabelSkipText);
        for (int code = 0; code < keq::kTradeColumnCodeCount; ++code)
            if (code != keq::ColSkip)
                names << QString::fromUtf8(keq::ColumnCodeLabel(code));
        return new keq::ui::DataLabels(names, QPoint(0, 0));
    });
}
