/*
 * Connects the application's hooks to the dialogs: the global document prompts become GUI prompts
 * on the main frame, File Open asks its creation options through a dialog, the trade editor's
 * table is laid out as a report for export or print, and a new portfolio runs its setup command.
 * The hooks are only stored here; each runs when the application or the trade editor calls it.
 */
#include "app/dialog_hooks.h"

#include "app/keq_app.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "dialogs/gui_document_prompts.h"
#include "dialogs/edit_add_trades_dlg.h"
#include "dialogs/open_text_files_dlg.h"
#include "platform/locale_info.h"
#include "reports/markup.h"
#include "reports/report.h"
#include "reports/ui/report_painter.h"
#include "resources/command_ids.h"

namespace keq::app {

void InstallAppDialogs(KEQApp& app)
{
    SetDocumentPrompts(std::make_shared<ui::GuiDocumentPrompts>(app.mainFrame()));
    // The lambda holds `app` by reference, so the application must outlive the hook. A cancelled
    // dialog returns false and leaves `options` as they were; on OK both the mode and the
    // portfolio choice are copied.
    app.askFileCreationOptions = [&app](FileCreationOptions& options) {
        ui::OpenTextFilesDlg dialog(app.mainFrame());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        options.mode = dialog.choice();
        options.portfolio = dialog.createPortfolio();
        return true;
    };
    // The trade editor saves and prints its table through the report
    // renderer, in the user's number format.
    ui::SetTradeTableReportHandler([](QWidget* parent, const QString& title,
                                      const std::vector<std::vector<std::string>>& rows,
                                      int action) {
        const std::vector<std::string> markup = TableMarkup(rows);
        const Lcid lcid = UserDefaultLcid();
        ui::QtTextMeasurer measurer(parent);
        Report report;
        report.SetPageMetrics(5, 5, 10, 600, 10, 10, std::string(), lcid);
        report.Layout(markup, 400, 500, measurer);
        // Action 0 exports the laid-out report through a file dialog; any other value prints it,
        // with the editor's caption passed along.
        if (action == 0)
            ui::ExportReportsWithDialog(parent, QStringLiteral("Export ") + title, {&report});
        else
            ui::PrintReportWindow(parent, title, {&report}, {&markup}, lcid,
                                  QString::fromLatin1(ui::EditAddTradesDlg::kCaption));
    });
    // A new portfolio opens its setup at once, so the user picks the members.
    app.runPortfolioSetup = [](PortDoc* doc) { doc->runCommand(cmd::kPortfolioSetup); };
}

} // namespace keq::app
