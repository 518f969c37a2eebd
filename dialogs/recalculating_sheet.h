#pragma once
// The frame of the sheets whose every Apply writes all their values and
// recalculates the document (Dependency Rules and both Position Sizing
// sheets): Escape closes them as Cancel, OK remembers the active page and
// marks the document modified, and Cancel after an Apply puts back what
// the sheet found before the document recalculates again.
#include "dialogs/settings_sheet.h"

namespace keq::ui {

class AnalysisDocument;

class RecalculatingSheet : public SettingsSheet {
    Q_OBJECT
public:
    // The document's remembered page of the sheet.
    using PageIndex = int& (AnalysisDocument::*)();

protected:
    RecalculatingSheet(const QString& caption, AnalysisDocument& doc, PageIndex pageIndex,
                       QWidget* parent);

    // The sheet's values into the document, once every shown page was read.
    virtual void writeValues() = 0;
    // What the sheet found when it opened, back into the document.
    virtual void restoreValues() = 0;

    bool applySettings() final;
    void onOk() final;
    void onCancel() final;

private:
    AnalysisDocument& doc_;
    PageIndex pageIndex_;
    bool applied_ = false;
};

} // namespace keq::ui
