/*
 * Fills the table that maps window classes, by their meta-objects, to help topic files, so that F1
 * in any of these windows opens its topic. Several classes share one topic file, and only three
 * file names are used.
 */
#include "app/help_topics.h"

#include "app/replace_dialog.h"
#include "app/select_metrics_dlg.h"
#include "app/summary_pane.h"
#include "dialogs/create_trades_dlg.h"
#include "dialogs/data_labels.h"
#include "dialogs/depend_sheet.h"
#include "dialogs/edit_add_trades_dlg.h"
#include "dialogs/open_text_files_dlg.h"
#include "dialogs/optimisation_dlg.h"
#include "dialogs/port_ps_sheet.h"
#include "dialogs/port_setup_sheet.h"
#include "dialogs/port_trade_size_dlg.h"
#include "dialogs/pos_size_sheet.h"
#include "dialogs/set_date_range_dlg.h"
#include "dialogs/setup_sheet.h"
#include "dialogs/setup_trades_dlg.h"
#include "dialogs/trade_file_msg_dlg.h"
#include "dialogs/trade_risks_dlg.h"
#include "dialogs/trade_size_dlg.h"
#include "dialogs/trades_file_format_dlg.h"
#include "framework/help_window.h"
#include "framework/mdi_main_window.h"
#include "framework/toolbar_customize_dlg.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/results_windows.h"

namespace keq::app {

void RegisterWindowHelpTopics()
{
    // A window class, named by its static meta-object, and its topic file name. The reference
    // points at the class's static meta-object, which lives as long as the program, so the table
    // can hold it without a copy.
    struct Covered {
        const QMetaObject& cls;
        const char* topic;
    };
    // The getting-started screen's Quick Start and Data Input buttons open two of these same
    // files, so renaming a topic file means changing it there as well.
    const Covered kCovered[] = {
        // The main window with its charts, toolbars and pane, and what it
        // says about changing them.
        {ui::MdiMainWindow::staticMetaObject, "start_mainwindow.htm"},
        {SummaryPane::staticMetaObject, "start_mainwindow.htm"},
        {SelectMetricsDlg::staticMetaObject, "start_mainwindow.htm"},
        {ui::ToolbarCustomizeDlg::staticMetaObject, "start_mainwindow.htm"},
        // Trade files, their layout and the other ways to enter trades.
        {ui::SetupTradesDlg::staticMetaObject, "data_importing.htm"},
        {ui::TradesFileFormatDlg::staticMetaObject, "data_importing.htm"},
        {ui::DataLabels::staticMetaObject, "data_importing.htm"},
        {ui::OpenTextFilesDlg::staticMetaObject, "data_importing.htm"},
        {ui::TradeFileMsgDlg::staticMetaObject, "data_importing.htm"},
        {ReplaceDialog::staticMetaObject, "data_importing.htm"},
        {ui::EditAddTradesDlg::staticMetaObject, "data_importing.htm"},
        {ui::SetDateRangeDlg::staticMetaObject, "data_importing.htm"},
        {ui::CreateTradesDlg::staticMetaObject, "data_importing.htm"},
        {ui::TradeRisksDlg::staticMetaObject, "data_importing.htm"},
        // The steps of an analysis: setup, position sizing, the results,
        // Monte Carlo and optimisation, the size of the next trade.
        {ui::SetupSheet::staticMetaObject, "quick_steps.htm"},
        {ui::PortSetupSheet::staticMetaObject, "quick_steps.htm"},
        {ui::PosSizeSheet::staticMetaObject, "quick_steps.htm"},
        {ui::PortPSSheet::staticMetaObject, "quick_steps.htm"},
        {ui::PortPSMethDlg::staticMetaObject, "quick_steps.htm"},
        {ui::PSSetAllDialog::staticMetaObject, "quick_steps.htm"},
        {ui::DependSheet::staticMetaObject, "quick_steps.htm"},
        {ui::ResultsWindow::staticMetaObject, "quick_steps.htm"},
        {ui::EquityTableWindow::staticMetaObject, "quick_steps.htm"},
        {ui::KEQReportDlgNoTabs::staticMetaObject, "quick_steps.htm"},
        {ui::OptimisationDlgBase::staticMetaObject, "quick_steps.htm"},
        {ui::TradeSizeDlg::staticMetaObject, "quick_steps.htm"},
        {ui::PortTradeSizeDlg::staticMetaObject, "quick_steps.htm"},
    };
    // Each entry is registered on its own. The topic names are plain ASCII, so the Latin-1
    // conversion keeps them as written.
    for (const Covered& c : kCovered)
        ui::SetWindowHelpTopic(c.cls, QString::fromLatin1(c.topic));
}

} // namespace keq::app
