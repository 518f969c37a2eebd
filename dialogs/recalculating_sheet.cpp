/*
 * Provides the frame of sheets that recalculate on Apply. Apply reads every page, writes the
 * values, remembers that it applied and refreshes the document's panes. OK stores the active page
 * through the member pointer and marks the document modified. Cancel restores and refreshes only
 * if an Apply happened.
 */
#include "dialogs/recalculating_sheet.h"

#include "framework/document_interfaces.h"

namespace keq::ui {

RecalculatingSheet::RecalculatingSheet(const QString& caption, AnalysisDocument& doc,
                                       PageIndex pageIndex, QWidget* parent)
    : SettingsSheet(caption, EscapeBehaviour::CloseAsCancel, doc, parent), doc_(doc),
      pageIndex_(pageIndex)
{
}

bool RecalculatingSheet::applySettings()
{
    if (!savePages())
        return false;
    writeValues();
    applied_ = true;
    doc_.refreshPanesFlag() = 1;
    doc_.updateViews();
    return true;
}

void RecalculatingSheet::onOk()
{
    (doc_.*pageIndex_)() = activePage();
    doc_.markModified();
}

void RecalculatingSheet::onCancel()
{
    // Before any Apply nothing was written, so there is nothing to restore.
    if (!applied_)
        return;
    restoreValues();
    doc_.refreshPanesFlag() = 1;
    doc_.updateViews();
}

} // namespace keq::ui
