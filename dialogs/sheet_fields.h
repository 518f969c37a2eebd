#pragma once
// Controls the market-system and portfolio setup sheets show alike: the
// reload row, the account locale list, the runs test, the significance test
// and the position limits. Each group creates its controls in the
// templates' order (their tab order), so a page creates a group where the
// template has it; the groups read and write the shared setup values.
#include <QAbstractItemView>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "dialogs/core/reload_interval.h"
#include "dialogs/core/setup_values.h"
#include "dialogs/field_exchange.h"
#include "dialogs/settings_sheet.h"
#include "platform/locale_info.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace keq::ui {

// The widgets side by side, after `indent` pixels, with a stretch after
// them unless `stretch` is false.
QHBoxLayout* SheetRow(std::initializer_list<QWidget*> widgets, int indent = 0, bool stretch = true);

// The portfolio sheets' member grid: read-only rows selected whole, no row
// headers, the given column titles and widths, the last column stretched.
QTableWidget* MakeMemberGrid(QWidget* parent, int id, const QStringList& titles,
                             std::initializer_list<int> widths,
                             QAbstractItemView::SelectionMode selection);

// "Automatically reload chart data every [] hrs [] min [] sec". The box
// marks the page modified; typing into a field also checks the box.
// Default-constructed groups are empty: a page assigns the group where the
// template creates its controls.
struct ReloadControls {
    ReloadControls() = default;
    explicit ReloadControls(SheetPage* page);
    QHBoxLayout* row() const;
    void load(int32_t autoReload, const dlg::ReloadFields& fields) const;
    // Writes both only when all three fields are good.
    bool save(FieldExchange& fx, int32_t& autoReload, dlg::ReloadFields& fields) const;

    QCheckBox* box = nullptr;
    QLineEdit *hours = nullptr, *minutes = nullptr, *seconds = nullptr;
    QLabel *hrs = nullptr, *min = nullptr, *sec = nullptr;
};

// Fills the account locale list with the installed locales' names and
// selects `current` (the first entry when it is not among them); returns
// the ids in the list's order.
std::vector<Lcid> FillLocaleList(QComboBox* list, Lcid current);

// "Perform runs test over a sliding window [] trades in length." Typing a
// length checks the box without marking the page: the runs test is
// written by every Apply.
struct RunsTestControls {
    RunsTestControls() = default;
    explicit RunsTestControls(SheetPage* page);
    QHBoxLayout* row() const;

    void load(const dlg::SharedSetupValues& v) const;
    bool save(FieldExchange& fx, dlg::SharedSetupValues& v) const;

    QCheckBox* on = nullptr;
    QLineEdit* window = nullptr;
    QLabel* inLength = nullptr;
};

// "Significance Test": the number of rules and the confidence level.
struct SignificanceControls {
    SignificanceControls() = default;
    explicit SignificanceControls(SheetPage* page);
    void addTo(QBoxLayout* layout) const;

    void load(const dlg::SharedSetupValues& v) const;
    bool save(FieldExchange& fx, dlg::SharedSetupValues& v) const;

    QLabel *title = nullptr, *rulesLabel = nullptr, *confidenceLabel = nullptr;
    QLineEdit* rules = nullptr;
    QComboBox* confidence = nullptr;
};

// The open-position limit and the margin limit; typing a limit checks its
// box, and both mark the page.
struct PositionLimitControls {
    PositionLimitControls() = default;
    explicit PositionLimitControls(SheetPage* page);
    void addTo(QBoxLayout* layout) const;

    void load(const dlg::SharedSetupValues& v) const;
    bool save(FieldExchange& fx, dlg::SharedSetupValues& v) const;

    QCheckBox *openOn = nullptr, *marginOn = nullptr;
    QLineEdit *open = nullptr, *margin = nullptr;
    QLabel* ofEquity = nullptr;
};

} // namespace keq::ui
