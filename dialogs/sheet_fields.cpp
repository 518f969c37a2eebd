/*
 * Builds the control groups and grids that the market-system and portfolio setup sheets share, and
 * moves values between those controls and the shared setup values. Each group's constructor
 * creates its widgets on a SheetPage and connects them so that typing into a field checks the box
 * it belongs to, and for the reload and position-limit groups also marks the page modified. The
 * load methods fill the widgets from values. The save methods read them back through a
 * FieldExchange and return false at the first field it rejects. The layout helpers (SheetRow, row,
 * addTo) only arrange widgets that already exist, so a page constructs a group before it lays it
 * out.
 */
#include "dialogs/sheet_fields.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <string>

#include "framework/dialog_units.h"
#include "trades/locale_number.h"

namespace keq::ui {

QHBoxLayout* SheetRow(std::initializer_list<QWidget*> widgets, int indent, bool stretch)
{
    auto* row = new QHBoxLayout;
    if (indent)
        row->addSpacing(indent);
    for (QWidget* w : widgets)
        row->addWidget(w);
    if (stretch)
        row->addStretch(1);
    return row;
}

QTableWidget* MakeMemberGrid(QWidget* parent, int id, const QStringList& titles,
                             std::initializer_list<int> widths,
                             QAbstractItemView::SelectionMode selection)
{
    auto* grid = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    SetControlId(grid, id);
    grid->setHorizontalHeaderLabels(titles);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(selection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A column is never narrower than its heading: the widths are the
    // template's, the heading font may be larger.
    int column = 0;
    // The loop covers only as many columns as `widths` has entries; any further columns keep the
    // table's default width. Example: a template width of 60 under a heading whose size hint is 80
    // gives a column of 80.
    for (int width : widths) {
        grid->setColumnWidth(column,
                             std::max(width, grid->horizontalHeader()->sectionSizeHint(column)));
        ++column;
    }
    // The stretched last column takes whatever width is left, so its template width acts only as a
    // minimum.
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

ReloadControls::ReloadControls(SheetPage* page)
{
    box = MakeCheck(page, QStringLiteral("Automatically reload chart data every"), 1577);
    hours = MakeEdit(page, 1310, 60);
    hrs = MakeLabel(page, QStringLiteral("hrs"));
    minutes = MakeEdit(page, 1316, 60);
    min = MakeLabel(page, QStringLiteral("min"));
    seconds = MakeEdit(page, 1323, 60);
    sec = MakeLabel(page, QStringLiteral("sec"));
    // Clicking the box marks the page but changes none of the fields.
    QObject::connect(box, &QCheckBox::clicked, page, [page] { page->setModified(true); });
    // textEdited fires only on user typing, not on setText, so load() fills these fields without
    // checking the box or marking the page.
    for (QLineEdit* e : {hours, minutes, seconds})
        QObject::connect(e, &QLineEdit::textEdited, page, [page, check = box] {
            check->setChecked(true);
            page->setModified(true);
        });
}

QHBoxLayout* ReloadControls::row() const
{
    return SheetRow({box, hours, hrs, minutes, min, seconds, sec});
}

void ReloadControls::load(int32_t autoReload, const dlg::ReloadFields& fields) const
{
    box->setChecked(autoReload != 0);
    LoadIntField(hours, fields.hours);
    LoadIntField(minutes, fields.minutes);
    LoadIntField(seconds, fields.seconds);
}

bool ReloadControls::save(FieldExchange& fx, int32_t& autoReload, dlg::ReloadFields& fields) const
{
    // Parsing goes into a copy, so `fields` keeps its old values if any of the three is rejected.
    // The short-circuit stops at the first bad field.
    dlg::ReloadFields f = fields;
    if (!fx.saveInt(hours, f.hours, dlg::kNonNegativeInt) ||
        !fx.saveInt(minutes, f.minutes, dlg::kNonNegativeInt) ||
        !fx.saveInt(seconds, f.seconds, dlg::kNonNegativeInt))
        return false;
    // The new numbers are combined with the previous fields by ReadBackReloadFields rather than
    // stored directly. The box state is taken only after all three fields have passed.
    fields = dlg::ReadBackReloadFields(fields, f.hours, f.minutes, f.seconds);
    autoReload = box->isChecked();
    return true;
}

std::vector<Lcid> FillLocaleList(QComboBox* list, Lcid current)
{
    // The locales are enumerated first; only then are the names and LocaleIdList read. Row i of
    // the combo box is name i, so an id's position in the returned vector is its row.
    EnumInstalledLocales();
    std::vector<std::string> names;
    GetLocaleNames(names);
    std::vector<Lcid> ids = LocaleIdList;
    for (const std::string& n : names)
        list->addItem(QString::fromStdString(n));
    // The row of `current` is its position in ids.
    const auto it = std::find(ids.begin(), ids.end(), current);
    list->setCurrentIndex(it == ids.end() ? 0 : static_cast<int>(it - ids.begin()));
    return ids;
}

RunsTestControls::RunsTestControls(SheetPage* page)
    : on(MakeCheck(page, QStringLiteral("Perform runs test over a sliding window"), 1239)),
      window(MakeEdit(page, 1240)), inLength(MakeLabel(page, QStringLiteral("trades in length.")))
{
    QObject::connect(window, &QLineEdit::textEdited, page, [box = on] { box->setChecked(true); });
}

QHBoxLayout* RunsTestControls::row() const
{
    return SheetRow({on, window, inLength});
}

void RunsTestControls::load(const dlg::SharedSetupValues& v) const
{
    on->setChecked(v.runsTestOn != 0);
    LoadIntField(window, v.runsTestWindow);
}

bool RunsTestControls::save(FieldExchange& fx, dlg::SharedSetupValues& v) const
{
    // The flag is written before the window length is checked, so it changes even when save
    // returns false.
    v.runsTestOn = on->isChecked();
    return fx.saveInt(window, v.runsTestWindow, dlg::kCount100000);
}

SignificanceControls::SignificanceControls(SheetPage* page)
{
    title = MakeTitle(page, QStringLiteral("Significance Test"), 1644);
    rulesLabel = MakeLabel(
        page,
        QStringLiteral("Number of rules and/or restrictions in the trading system or method:"));
    rules = MakeEdit(page, 1249);
    confidenceLabel = MakeLabel(page, QStringLiteral("Confidence level:"));
    confidence =
        MakeList(page, {"50", "60", "75", "90", "95", "97.5", "99", "99.5", "99.95"}, 1250);
}

void SignificanceControls::addTo(QBoxLayout* layout) const
{
    layout->addWidget(title);
    layout->addLayout(SheetRow({rulesLabel, rules}));
    layout->addLayout(SheetRow({confidenceLabel, confidence}));
}

void SignificanceControls::load(const dlg::SharedSetupValues& v) const
{
    LoadIntField(rules, v.rules);
    // The list has nine entries, so a stored index outside 0..8 shows the nearest end. For
    // example, -1 shows "50" and 12 shows "99.95".
    confidence->setCurrentIndex(std::clamp(v.confidenceIndex, 0, 8));
}

bool SignificanceControls::save(FieldExchange& fx, dlg::SharedSetupValues& v) const
{
    if (!fx.saveInt(rules, v.rules, dlg::kCount100000))
        return false;
    // The confidence index is written only after the rule count has been accepted.
    v.confidenceIndex = confidence->currentIndex();
    return true;
}

PositionLimitControls::PositionLimitControls(SheetPage* page)
{
    openOn = MakeCheck(page, QStringLiteral("Limit number of open postions to"), 1699);
    open = MakeEdit(page, 1122);
    marginOn =
        MakeCheck(page, QStringLiteral("Skip trade if total allocated margin would exceed"), 1039);
    margin = MakeEdit(page, 1125);
    ofEquity = MakeLabel(page, QStringLiteral("% of equity."));
    for (QCheckBox* b : {openOn, marginOn})
        QObject::connect(b, &QCheckBox::clicked, page, [page] { page->setModified(true); });
    // Pairing each edit with its box lets one loop connect both. The init-capture copies the box
    // pointer into the lambda.
    const std::pair<QLineEdit*, QCheckBox*> typed[] = {{open, openOn}, {margin, marginOn}};
    for (const auto& [edit, box] : typed)
        QObject::connect(edit, &QLineEdit::textEdited, page, [page, box = box] {
            box->setChecked(true);
            page->setModified(true);
        });
}

void PositionLimitControls::addTo(QBoxLayout* layout) const
{
    layout->addLayout(SheetRow({openOn, open}));
    layout->addLayout(SheetRow({marginOn, margin, ofEquity}));
}

void PositionLimitControls::load(const dlg::SharedSetupValues& v) const
{
    openOn->setChecked(v.openLimitOn != 0);
    LoadIntField(open, v.openPositions);
    marginOn->setChecked(v.marginLimitOn != 0);
    LoadDoubleField(margin, v.marginLimit);
}

bool PositionLimitControls::save(FieldExchange& fx, dlg::SharedSetupValues& v) const
{
    v.openLimitOn = openOn->isChecked();
    // A rejected open count returns here, leaving marginLimitOn and marginLimit unchanged even
    // though openLimitOn has already been written.
    if (!fx.saveInt(open, v.openPositions, dlg::kNonNegativeInt))
        return false;
    v.marginLimitOn = marginOn->isChecked();
    return fx.saveDouble(margin, v.marginLimit);
}

} // namespace keq::ui
