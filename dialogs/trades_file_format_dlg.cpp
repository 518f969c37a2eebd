/*
 * Shows the dialog in which the user lays out the columns of a trade text file, with a live
 * preview of it. A TradesFileFormatState holds the file bytes, the working and result layouts, the
 * preview rows and the locale selection; PreviewTableModel reads that state directly for the grid,
 * and TradeFileLayouts loads and saves named layouts. Data moves one way per step. readControls
 * copies the option boxes into the working layout, the state rebuilds the preview, and
 * loadControls pushes the layout back into the controls with their signals blocked so they do not
 * fire again. Heading clicks and saving go through the replaceable chooseLabel_ and askSaveFile_
 * callbacks.
 */
#include "dialogs/trades_file_format_dlg.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "dialogs/data_labels.h"
#include "engine/market_system.h"
#include "framework/dialog_units.h"
#include "framework/file_dialogs.h"
#include "trades/locale_number.h"

namespace keq::ui {

// The grid's rows and headings, read from the dialog's state on demand.
class PreviewTableModel : public QAbstractTableModel {
public:
    // Holds a reference to the dialog's state rather than a copy; after each state change, the
    // view sees new data only once rebuilt() or headingsChanged() is called.
    PreviewTableModel(const TradesFileFormatState& state, QObject* parent)
        : QAbstractTableModel(parent), state_(state)
    {
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table: only the invisible root has rows, so no cell has children.
        return parent.isValid() ? 0 : state_.RowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : state_.GridColumnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only display text is served; every other role gets an empty variant.
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QString::fromStdString(state_.CellText(index.row(), index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal headings carry text; the vertical header is hidden by the dialog.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QString::fromStdString(state_.Heading(section));
    }

    // A full reset, because FillPreview can change both the row count and the column count.
    void rebuilt()
    {
        beginResetModel();
        endResetModel();
    }
    // After a label click only the heading texts change and the counts stay the same, so a heading
    // update is enough; the max keeps the last index from being -1 when there are no columns.
    void headingsChanged()
    {
        emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
    }

private:
    const TradesFileFormatState& state_;
};

// Read in binary mode so the bytes reach the tokenizer unchanged. An empty file gives an empty
// string, not nothing; only a failed open or a bad stream gives nullopt.
std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    // The rvalue str() overload can hand over the stream's buffer instead of copying it.
    return std::move(bytes).str();
}

namespace {

// Turns a SaveFileRequest into the framework's file dialog in save style; the result is the chosen
// path, or nothing.
std::optional<std::string> AskSaveFileWithDialog(QWidget* parent, const SaveFileRequest& request)
{
    return RunFileDialog(parent,
                         {request.title, request.defaultExtension, request.filter,
                          request.proposedPath, FileDialogStyle::ChooseSave});
}

// Runs the label popup modally at globalPos; any outcome other than Accepted counts as cancelled.
std::optional<int> ChooseLabelWithPopup(QWidget* parent, const QStringList& names,
                                        const QPoint& globalPos)
{
    DataLabels popup(names, globalPos, parent);
    if (popup.exec() != QDialog::Accepted)
        return std::nullopt;
    return popup.selected();
}

QCheckBox* CheckBox(const char* text, int id, QWidget* parent)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    SetControlId(box, id);
    return box;
}

} // namespace

// The file is read once here; when it cannot be read, the state gets nullopt and the preview stays
// empty. An empty documentsFolder selects the TradeFileLayouts default constructor.
TradesFileFormatDlg::TradesFileFormatDlg(const MarketSystem& system, const std::string& path,
                                         const TextFileFmt& given, int32_t useGiven, Lcid lcid,
                                         QWidget* parent, const std::string& documentsFolder)
    : QDialog(parent),
      state_(path, ReadWholeFile(path), given, useGiven != 0, lcid, system.accountLcid),
      layouts_(documentsFolder.empty() ? TradeFileLayouts() : TradeFileLayouts(documentsFolder))
{
    // These default callbacks open real dialogs; the public setters can replace them after
    // construction.
    chooseLabel_ = [this](const QStringList& names, const QPoint& pos) {
        return ChooseLabelWithPopup(this, names, pos);
    };
    askSaveFile_ = [this](const SaveFileRequest& request) {
        return AskSaveFileWithDialog(this, request);
    };

    setWindowTitle(QString::fromStdString(state_.Title()));
    setSizeGripEnabled(true);
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);
    // The order matters. buildControls creates the widgets and the model, fillLocales gives the
    // state its locale ids, and fillPresets gives it the saved layouts. Only then can loadControls
    // select the locale and rebuildPreview fill the grid.
    buildControls(dialogFont);
    fillLocales();
    fillPresets();
    loadControls();
    rebuildPreview();

    const DialogBaseUnits base = BaseUnitsOf(dialogFont);
    // The minimum client size is given in 96-DPI pixels and scaled; at 144 DPI the scale is 1.5,
    // giving 923 by 315, and the layout's minimumSizeHint can raise it further.
    const qreal scale = logicalDpiX() / 96.0;
    const QSize minimumClient(qRound(615 * scale), qRound(210 * scale));
    setMinimumSize(minimumClient.expandedTo(minimumSizeHint()));
    // The initial size comes from the DLU size in the dialog font, but it is never below the
    // minimum just set.
    resize(DluToPixels(kWidthDlu, kHeightDlu, base).expandedTo(minimumSize()));
}

TradesFileFormatDlg::~TradesFileFormatDlg() = default;

void TradesFileFormatDlg::buildControls(const QFont& dialogFont)
{
    const DialogBaseUnits base = BaseUnitsOf(dialogFont);

    auto* presetLabel = new QLabel(QStringLiteral("Preset column format:"), this);
    presets_ = new QComboBox(this);
    SetControlId(presets_, kPresetList);
    presetLabel->setBuddy(presets_);
    auto* localeLabel = new QLabel(QStringLiteral("Number/currency format:"), this);
    locales_ = new QComboBox(this);
    SetControlId(locales_, kLocaleList);
    // The combo is sized for at least 28 characters, not for its longest locale name.
    locales_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    locales_->setMinimumContentsLength(28);
    localeLabel->setBuddy(locales_);
    auto* help = new QLabel(QStringLiteral("To import a column click on its heading and select a "
                                           "label. Columns without labels will not be imported."),
                            this);
    help->setWordWrap(true);

    grid_ = new QTableView(this);
    SetControlId(grid_, kGrid);
    model_ = new PreviewTableModel(state_, this);
    grid_->setModel(model_);
    grid_->setSortingEnabled(false);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setFrameShape(QFrame::StyledPanel);
    grid_->verticalHeader()->hide();
    // With the minimum section size at 1, the default row height of the font height plus 4 pixels
    // is not raised to the style's minimum.
    grid_->verticalHeader()->setMinimumSectionSize(1);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 4);
    grid_->setWordWrap(false);
    // Heading clicks go to clickHeading; with sorting off, a click only labels a column and never
    // reorders rows.
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_->horizontalHeader()->setStretchLastSection(false);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TradesFileFormatDlg::clickHeading);

    skipFirst_ = CheckBox("Skip first ", kSkipFirst, this);
    skipCount_ = new QSpinBox(this);
    SetControlId(skipCount_, kSkipCount);
    // The spin box's upper bound is the layout's limit; FillPreview can lower the value further to
    // the file's line count.
    skipCount_->setRange(0, TextFileFmt::kMaxLinesToSkip);
    linesText_ = new QLabel(QStringLiteral("lines"), this);
    SetControlId(linesText_, kLinesText);
    merge_ = CheckBox("Merge lines two at a time", kMergeLines, this);
    tab_ = CheckBox("Tab", kTab, this);
    comma_ = CheckBox("Comma", kComma, this);
    space_ = CheckBox("Space", kSpace, this);
    semicolon_ = CheckBox("Semicolon", kSemicolon, this);

    saveFormat_ = new QPushButton(QStringLiteral("Save Format"), this);
    SetControlId(saveFormat_, kSaveFormat);
    saveFormat_->setToolTip(QStringLiteral(
        "Save current trade file format settings for use in preset column format pull-down menu"));
    clearFormat_ = new QPushButton(QStringLiteral("Clear Format"), this);
    SetControlId(clearFormat_, kClearFormat);
    clearFormat_->setToolTip(QStringLiteral("Clear all formatting from table of trades"));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok_, 1);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel_, 2);
    // Only OK keeps the auto-default, so Enter on a focused Save Format or Clear Format button
    // does not press OK.
    for (QPushButton* button : {saveFormat_, clearFormat_, ok_, cancel_})
        button->setAutoDefault(button == ok_);

    // The margins and the wider gaps are 7 DLU, and the narrow gaps are 4 DLU, all in the dialog
    // font.
    const int r = DluToPixelsX(7, base);
    const int gap = DluToPixelsX(4, base);

    auto* top = new QGridLayout;
    top->setHorizontalSpacing(gap);
    top->addWidget(presetLabel, 0, 0);
    top->addWidget(presets_, 0, 1);
    // A fixed 7 DLU gap between the preset pair and the locale pair; columns 1 and 4 share any
    // extra width.
    top->addItem(new QSpacerItem(r, 0), 0, 2);
    top->addWidget(localeLabel, 0, 3);
    top->addWidget(locales_, 0, 4);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(4, 1);
    top->addWidget(help, 1, 0, 1, 5);

    auto* options = new QHBoxLayout;
    options->setSpacing(gap);
    options->addWidget(skipFirst_);
    options->addWidget(skipCount_);
    options->addWidget(linesText_);
    options->addStretch(1);
    for (QCheckBox* box : {tab_, comma_, space_, semicolon_}) {
        // The extra spacing plus the layout's own gap of 4 DLU puts 7 DLU before each delimiter
        // box.
        options->addSpacing(r - gap);
        options->addWidget(box);
    }

    auto* formatRow = new QHBoxLayout;
    formatRow->setSpacing(r);
    formatRow->addWidget(merge_);
    formatRow->addStretch(1);
    formatRow->addWidget(saveFormat_);
    formatRow->addWidget(clearFormat_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(r);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(r, r, r, r);
    layout->setSpacing(DluToPixelsY(4, base));
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addLayout(options);
    layout->addLayout(formatRow);
    layout->addLayout(buttons);

    QWidget* order[] = {skipFirst_,  skipCount_,   merge_,   tab_,     comma_,
                        space_,      semicolon_,   presets_, locales_, grid_,
                        saveFormat_, clearFormat_, ok_,      cancel_};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Any option change copies every option box into the state and rebuilds the preview, because a
    // delimiter, skip or merge change can change both rows and columns.
    const auto optionChanged = [this] {
        readControls();
        rebuildPreview();
    };
    connect(skipFirst_, &QCheckBox::toggled, this, optionChanged);
    connect(skipCount_, &QSpinBox::valueChanged, this, optionChanged);
    connect(merge_, &QCheckBox::toggled, this, optionChanged);
    for (QCheckBox* box : {tab_, comma_, space_, semicolon_})
        connect(box, &QCheckBox::toggled, this, optionChanged);
    connect(presets_, &QComboBox::currentIndexChanged, this, &TradesFileFormatDlg::presetChosen);
    connect(locales_, &QComboBox::currentIndexChanged, this,
            [this](int index) { state_.SelectLocale(index); });
    connect(saveFormat_, &QPushButton::clicked, this, &TradesFileFormatDlg::saveFormat);
    connect(clearFormat_, &QPushButton::clicked, this, &TradesFileFormatDlg::clearFormat);
    connect(ok_, &QPushButton::clicked, this, &TradesFileFormatDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &TradesFileFormatDlg::reject);
}

void TradesFileFormatDlg::fillLocales()
{
    // SelectLocale looks up the id at the combo's index, so the names are added in their list
    // order with no sorting; signals are blocked so that filling the combo does not select a
    // locale.
    EnumInstalledLocales();
    std::vector<std::string> names;
    GetLocaleNames(names);
    state_.SetLocaleIds(LocaleIdList);
    const QSignalBlocker block(locales_);
    locales_->clear();
    for (const std::string& name : names)
        locales_->addItem(QString::fromStdString(name));
}

void TradesFileFormatDlg::fillPresets()
{
    std::vector<std::string> names;
    // Saved layout names go after the built-in preset names, matching ApplyPreset's lookup of item
    // - kPresetSaved in the layouts handed to the state.
    layouts_.LoadSettingsFiles(names);
    state_.SetSavedLayouts(layouts_.Layouts());
    const QSignalBlocker block(presets_);
    presets_->clear();
    for (const char* name : kPresetNames)
        presets_->addItem(QString::fromUtf8(name));
    for (const std::string& name : names)
        presets_->addItem(QString::fromStdString(name));
    // With signals blocked, choosing General here does not call presetChosen, so the layout set up
    // by the state's constructor stays as it is.
    presets_->setCurrentIndex(kPresetGeneral);
}

// Copies only the skip, merge and delimiter options; the column labels and the locale live only in
// the state.
void TradesFileFormatDlg::readControls()
{
    TextFileFmt& w = state_.Working();
    w.skipFirstLines = skipFirst_->isChecked() ? 1 : 0;
    w.linesToSkip = skipCount_->value();
    w.mergeTwoLines = merge_->isChecked() ? 1 : 0;
    w.tabDelimiter = tab_->isChecked() ? 1 : 0;
    w.commaDelimiter = comma_->isChecked() ? 1 : 0;
    w.spaceDelimiter = space_->isChecked() ? 1 : 0;
    w.semicolonDelimiter = semicolon_->isChecked() ? 1 : 0;
}

// Signals are blocked on each control so that setting it does not trigger optionChanged, which
// would read the controls back half-updated and rebuild again.
void TradesFileFormatDlg::loadControls()
{
    const TextFileFmt& w = state_.Working();
    const auto set = [](QCheckBox* box, int32_t flag) {
        const QSignalBlocker block(box);
        box->setChecked(flag != 0);
    };
    set(skipFirst_, w.skipFirstLines);
    set(merge_, w.mergeTwoLines);
    set(tab_, w.tabDelimiter);
    set(comma_, w.commaDelimiter);
    set(space_, w.spaceDelimiter);
    set(semicolon_, w.semicolonDelimiter);
    {
        const QSignalBlocker block(skipCount_);
        skipCount_->setValue(w.linesToSkip);
    }
    skipCount_->setEnabled(w.skipFirstLines != 0);
    const QSignalBlocker block(locales_);
    // The state's selection index is applied only when the combo has that many entries.
    if (state_.LocaleSelection() < locales_->count())
        locales_->setCurrentIndex(state_.LocaleSelection());
}

void TradesFileFormatDlg::rebuildPreview()
{
    QHeaderView* header = grid_->horizontalHeader();
    // Widths the grid had from an earlier preview (possibly widened by the
    // user) are kept when larger; before the first one there are none.
    std::vector<int> previous;
    if (previewShown_)
        for (int c = 0; c < header->count(); ++c)
            previous.push_back(header->sectionSize(c));
    previewShown_ = true;

    // With no file bytes there is nothing to parse; the grid then shows only what the state
    // already has.
    if (state_.HasFileText()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        state_.FillPreview();
        QGuiApplication::restoreOverrideCursor();
    }
    skipCount_->setEnabled(state_.Working().skipFirstLines != 0);
    {
        // The preview clamps the skip count to the lines the file has.
        const QSignalBlocker block(skipCount_);
        skipCount_->setValue(state_.Working().linesToSkip);
    }
    model_->rebuilt();

    const qreal scale = logicalDpiX() / 96.0;
    // Grid column 0 holds line numbers and is 50 px wide. Grid column c shows layout column c - 1,
    // which is 130 px wide for a date column and 70 px otherwise. Both are scaled by DPI, so at
    // 120 DPI a date column gets 163 px.
    for (int c = 0; c < model_->columnCount(); ++c) {
        int width = 50;
        if (c > 0) {
            const int32_t code = state_.Working().columnCodes[static_cast<size_t>(c - 1)];
            width = code == ColEntryDate || code == ColExitDate ? 130 : 70;
        }
        // The heading's text always fits ("Long/Short" needs a little more
        // than 70 pixels in the dialog font).
        width = std::max(qRound(width * scale), header->sectionSizeHint(c));
        if (static_cast<size_t>(c) < previous.size())
            width = std::max(width, previous[static_cast<size_t>(c)]);
        header->resizeSection(c, width);
    }
}

void TradesFileFormatDlg::clickHeading(int column)
{
    // Column 0 is the line-number column and cannot be labelled; columns past the preview are
    // ignored.
    if (column <= 0 || column >= model_->columnCount())
        return;
    // The same offered list is passed to LabelColumn, so the index the popup returns maps to the
    // code the user saw.
    const std::vector<int32_t> offered = state_.OfferedCodes();
    QStringList names;
    for (const std::string& name : TradesFileFormatState::OfferedNames(offered))
        names << QString::fromStdString(name);

    QHeaderView* header = grid_->horizontalHeader();
    const QPoint topRight(header->sectionViewportPosition(column) + header->sectionSize(column), 0);
    const QPoint globalPos = header->viewport()->mapToGlobal(topRight);

    // The dialog is disabled while the popup runs so that no other control can change the state
    // under it.
    setEnabled(false);
    const std::optional<int> choice = chooseLabel_(names, globalPos);
    setEnabled(true);
    if (choice) {
        state_.LabelColumn(column, offered, *choice);
        model_->headingsChanged();
    }
    // Runs even when the popup was cancelled, so OK always reflects whether any used column has a
    // label.
    ok_->setEnabled(state_.AnyColumnLabelled());
}

void TradesFileFormatDlg::presetChosen(int item)
{
    // The combo reports -1 when it is cleared; there is then no preset to apply.
    if (item < 0)
        return;
    state_.ApplyPreset(item);
    // loadControls comes before the rebuild, because a preset can change the options and the
    // locale selection as well as the columns.
    loadControls();
    rebuildPreview();
    // A preset that labels columns makes the layout usable again after a
    // heading click had left none labelled.
    if (state_.AnyColumnLabelled())
        ok_->setEnabled(true);
}

// Applies the same reset to the state as the None preset, except that it does not reapply a layout
// through ApplyPreset.
void TradesFileFormatDlg::clearFormat()
{
    state_.ClearFormat();
    {
        const QSignalBlocker block(presets_);
        // Blocked so that showing None does not call presetChosen, which would apply the None
        // preset a second time.
        presets_->setCurrentIndex(kPresetNone);
    }
    loadControls();
    rebuildPreview();
}

void TradesFileFormatDlg::saveFormat()
{
    // Copies the current option boxes first so that the saved file matches what the user sees; an
    // unfinished or cancelled save leaves everything unchanged.
    readControls();
    std::string path;
    TextFileFmt written;
    if (!layouts_.SaveSettingsFile(state_.Working(), askSaveFile_, path, written))
        return;
    // The state's saved list and the combo both grow by one entry, so the new item's position
    // still maps to item - kPresetSaved; the name is taken as the last one in layouts_.
    state_.AddSavedLayout(written);
    const QSignalBlocker block(presets_);
    presets_->addItem(QString::fromStdString(layouts_.Names().back()));
    presets_->setCurrentIndex(presets_->count() - 1);
}

// Copies the option boxes one last time before the state trims the layout into its result.
void TradesFileFormatDlg::accept()
{
    readControls();
    state_.Accept();
    QDialog::accept();
}

} // namespace keq::ui
