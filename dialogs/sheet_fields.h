#pragma once
// Controls the market-system and portfolio setup sheets show alike: the
// reload row, the account locale list, the runs test, the significance test
// and the position limits. Each group creates its controls in the
// templates' order (their tab order), so a page creates a group where the
// template has it. The values are the sheet's own (SetupValues or
// PortSetupValues); both name these fields alike.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "dialogs/core/field_values.h"
#include "dialogs/core/reload_interval.h"
#include "dialogs/field_exchange.h"
#include "dialogs/settings_sheet.h"
#include "platform/locale_info.h"

class QBoxLayout;
class QHBoxLayout;

namespace keq::ui {

// The widgets side by side, after `indent` pixels, with a stretch after
// them unless `stretch` is false.
QHBoxLayout* SheetRow(std::initializer_list<QWidget*> widgets, int indent = 0, bool stretch = true);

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

    template <class Values>
    void load(const Values& v) const
    {
        on->setChecked(v.runsTestOn != 0);
        LoadIntField(window, v.runsTestWindow);
    }
    template <class Values>
    bool save(FieldExchange& fx, Values& v) const
    {
        v.runsTestOn = on->isChecked();
        return fx.saveInt(window, v.runsTestWindow, dlg::kCount100000);
    }

    QCheckBox* on = nullptr;
    QLineEdit* window = nullptr;
    QLabel* inLength = nullptr;
};

// "Significance Test": the number of rules and the confidence level.
struct SignificanceControls {
    SignificanceControls() = default;
    explicit SignificanceControls(SheetPage* page);
    void addTo(QBoxLayout* layout) const;

    template <class Values>
    void load(const Values& v) const
    {
        LoadIntField(rules, v.rules);
        confidence->setCurrentIndex(std::clamp(v.confidenceIndex, 0, 8));
    }
    template <class Values>
    bool save(FieldExchange& fx, Values& v) const
    {
        if (!fx.saveInt(rules, v.rules, dlg::kCount100000))
            return false;
        v.confidenceIndex = confidence->currentIndex();
        return true;
    }

    QLabel* title = nullptr;
    QLabel* rulesLabel = nullptr;
    QLineEdit* rules = nullptr;
    QLabel* confidenceLabel = nullptr;
    QComboBox* confidence = nullptr;
};

// The open-position limit and the margin limit; typing a limit checks its
// box, and both mark the page.
struct PositionLimitControls {
    PositionLimitControls() = default;
    explicit PositionLimitControls(SheetPage* page);
    void addTo(QBoxLayout* layout) const;

    template <class Values>
    void load(const Values& v) const
    {
        openOn->setChecked(v.openLimitOn != 0);
        LoadIntField(open, v.openPositions);
        marginOn->setChecked(v.marginLimitOn != 0);
        LoadDoubleField(margin, v.marginLimit);
    }
    template <class Values>
    bool save(FieldExchange& fx, Values& v) const
    {
        v.openLimitOn = openOn->isChecked();
        if (!fx.saveInt(open, v.openPositions, dlg::kNonNegativeInt))
            return false;
        v.marginLimitOn = marginOn->isChecked();
        return fx.saveDouble(margin, v.marginLimit);
    }

    QCheckBox* openOn = nullptr;
    QLineEdit* open = nullptr;
    QCheckBox* marginOn = nullptr;
    QLineEdit* margin = nullptr;
    QLabel* ofEquity = nullptr;
};

} // namespace keq::ui
