#include "app/dialog_hooks.h"

#include "app/keq_app.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "dialogs/gui_document_prompts.h"
#include "dialogs/open_text_files_dlg.h"
#include "resources/command_ids.h"

namespace keq::app {

void InstallAppDialogs(KEQApp& app)
{
    SetDocumentPrompts(std::make_shared<ui::GuiDocumentPrompts>(app.mainFrame()));
    app.askFileCreationOptions = [&app](FileCreationOptions& options) {
        ui::OpenTextFilesDlg dialog(app.mainFrame());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        options.mode = dialog.choice();
        options.portfolio = dialog.createPortfolio();
        return true;
    };
    // A new portfolio opens its setup at once, so the user picks the members.
    app.runPortfolioSetup = [](PortDoc* doc) { doc->runCommand(cmd::kPortfolioSetup); };
}

} // namespace keq::app
