// The Trades menu of the market-system document: the data source, import,
// clear all and reload, with the steps every change of trades ends with.

#include "app/keq_doc.h"
#include "app/replace_dialog.h"
#include "dialogs/setup_trades_dlg.h"
#include "framework/dialog_parent.h"
#include "framework/message_box_qt.h"
#include "resources/command_ids.h"
#include "dialogs/core/results_flags.h"

namespace keq::app {

bool KEQDoc::hasTrades() const
{
    return marketSystem.sequence.tradeCount > 0 || marketSystem.sequence.riskCount > 0;
}

void KEQDoc::resetResults(bool markModified, int unsaved, bool clearEquityType)
{
    MarketSystem& ms = marketSystem;
    if (markModified)
        setModified(true);
    refreshPanes = 1;
    if (unsaved >= 0)
        ms.tradesUnsaved = unsaved;
    dlg::ClearResultsFlags(ms.analysis);
    if (clearEquityType)
        chartFormat.equityType = 0;
    ms.ResetMethodResults(999);
    updateAllViews();
}

int KEQDoc::askReplace()
{
    if (!hasTrades())
        return ReplaceDialog::kReplace;
    return ReplaceDialog::Ask(ui::DialogParent());
}

void KEQDoc::registerTradeCommands()
{
    using ui::CommandState;
    auto notBusy = [this](CommandState& s) { s.enabled = !isBusy(); };
    auto needTrades = [this](CommandState& s) { s.enabled = !isBusy() && hasTrades(); };
    onCommand(
        cmd::kTradesDataSource, [this] { onTradesDataSource(); }, notBusy);
    onCommand(
        cmd::kTradesImport, [this] { onTradesImport(); }, notBusy);
    onCommand(
        cmd::kTradesClearAll, [this] { onTradesClearAll(); }, needTrades);
    onCommand(
        cmd::kTradesReload, [this] { onTradesReload(); },
        [this](CommandState& s) {
            s.enabled = !isBusy() && marketSystem.tradesFromFile && hasTrades();
        });
}

void KEQDoc::onTradesDataSource()
{
    ui::SetupTradesDlg dialog(marketSystem, ui::DialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return;
    DataSourceChoice choice;
    choice.linked = dialog.linked();
    choice.path = dialog.path();
    choice.layout = dialog.layout();
    choice.hasContent = dialog.hasContent();
    choice.formatChanged = dialog.formatChanged();
    choice.fileLcid = dialog.fileLcid();
    applyDataSource(choice);
}

void KEQDoc::applyDataSource(const DataSourceChoice& choice)
{
    MarketSystem& ms = marketSystem;
    // Kept so that a file that cannot be read leaves the document linked to
    // the file its trades came from.
    const int oldLinked = ms.tradesFromFile;
    const std::string oldPath = ms.tradesFilePath;
    const TextFileFmt oldLayout = ms.tradesFileFormat;
    const Lcid oldLcid = ms.fileLcid;
    const bool oldFromDocument = tradesPathFromDocument;

    ms.tradesFromFile = choice.linked ? 1 : 0;
    if (choice.linked) {
        ms.tradesFilePath = choice.path;
        ms.tradesFileFormat = choice.layout;
        tradesPathFromDocument = false;
    }
    ms.fileLcid = choice.fileLcid;
    setModified(true);
    refreshPanes = 1;
    if (!choice.hasContent) {
        if (ms.sequence.orderLength > 0)
            ms.tradesUnsaved = 1;
        if (!choice.formatChanged)
            return;
    }
    const int replace = askReplace();
    if (replace != ReplaceDialog::kReplace && replace != ReplaceDialog::kAppend)
        return;
    if (ms.ReadTradesFile(ms.tradesFilePath, ms.tradesFileFormat,
                          replace == ReplaceDialog::kReplace ? 1 : 0, 0)) {
        resetResults(false, -1);
        return;
    }
    ui::ShowMessageBox("Data Source",
                       QStringLiteral("Can't read trades from %1. Please try another trades file.")
                           .arg(QString::fromStdString(ms.tradesFilePath)),
                       MbOk, MbIconExclamation);
    ms.tradesFromFile = oldLinked;
    ms.tradesFilePath = oldPath;
    ms.tradesFileFormat = oldLayout;
    ms.fileLcid = oldLcid;
    tradesPathFromDocument = oldFromDocument;
}

void KEQDoc::onTradesImport()
{
    MarketSystem& ms = marketSystem;
    // Import never touches the link: the imported trades go to the linked
    // file at the next save, in that file's layout and locale. Choosing the
    // file sets the locale it is read in, so the linked one is kept first.
    const int linked = ms.tradesFromFile;
    const std::string linkedPath = ms.tradesFilePath;
    const TextFileFmt linkedLayout = ms.tradesFileFormat;
    const Lcid lcid = ms.fileLcid;
    auto restoreLink = [&] {
        ms.tradesFromFile = linked;
        ms.tradesFilePath = linkedPath;
        ms.tradesFileFormat = linkedLayout;
        ms.fileLcid = lcid;
    };
    TextFileFmt layout;
    std::string path;
    int32_t hasContent = 0;
    if (!ms.ChooseTradesFile(path, layout, 0, 1, hasContent) || !hasContent) {
        restoreLink();
        return;
    }
    const int replace = askReplace();
    if (replace != ReplaceDialog::kReplace && replace != ReplaceDialog::kAppend) {
        restoreLink();
        return;
    }
    const bool ok = ms.ReadTradesFile(path, layout, replace == ReplaceDialog::kReplace ? 1 : 0, 1);
    restoreLink();
    if (ok) {
        resetResults(true, 1);
        return;
    }
    ui::ShowMessageBox("Import Trades",
                       QStringLiteral("Can't import trades from %1. Please try another file.")
                           .arg(QString::fromStdString(path)),
                       MbOk, MbIconExclamation);
}

void KEQDoc::onTradesClearAll()
{
    if (ui::ShowMessageBox("Trades", "Are you sure you want to delete all trades?", MbYesNo,
                           MbIconQuestion) != IdYes)
        return;
    MarketSystem& ms = marketSystem;
    // The link to the trades file stays, and so do the locales it is read
    // and written with.
    const Lcid accountLcid = ms.accountLcid;
    const Lcid fileLcid = ms.fileLcid;
    ms.Reset(1, 0, 0, 0, 1, 0);
    ms.accountLcid = accountLcid;
    ms.fileLcid = fileLcid;
    resetResults(true, 1, true);
}

void KEQDoc::onReloadTimer()
{
    if (marketSystem.tradesUnsaved)
        return;
    onTradesReload();
}

void KEQDoc::onTradesReload()
{
    MarketSystem& ms = marketSystem;
    // A timer may ask while workers use the trades: the next tick reloads.
    if (!ms.tradesFromFile || isBusy())
        return;
    if (ms.ReadTradesFile(ms.tradesFilePath, ms.tradesFileFormat, 1, 0)) {
        resetResults(true, 0);
        return;
    }
    ui::ShowMessageBox("Trades",
                       QStringLiteral("Can't reload trades from trades file: %1")
                           .arg(QString::fromStdString(ms.tradesFilePath)),
                       MbOk, MbIconExclamation);
}

} // namespace keq::app
