/*
 * Builds the chart toolbar and keeps it in step with the active document. The toolbar has
 * equity-type, plot-type and scale combos, two trade-number boxes each paired with a date box, and
 * a Recalculate button, each wrapped in a QWidgetAction keyed by command id. loadFrom copies the
 * document's sequence range and chart format into the controls with their signals blocked, while
 * user edits flow back through the slots. A trade number moves its date box to that trade's exit
 * date, and a date picks the trade whose exit day is nearest. Recalculate clamps both numbers into
 * the sequence and applies the range. A combo slot writes the chart format only for an allowed
 * choice; otherwise it puts the stored choice back.
 */
#include "app/chart_toolbar.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWidgetAction>
#include <cmath>
#include <utility>

#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "engine/perf_stats.h"
#include "framework/action_manager.h"
#include "framework/date_format.h"
#include "framework/dialog_units.h"
#include "framework/mdi_main_window.h"
#include "framework/message_box_qt.h"
#include "resources/command_ids.h"
#include "dialogs/core/results_flags.h"

namespace keq::app {

namespace {

// Shown both on Return in a number box and by Recalculate.
constexpr char kInvalidNumber[] = "Invalid trade number entered in menu bar.";

bool ParseTradeNumber(const QString& text, int& value)
{
    // Surrounding spaces are accepted. Text such as "", "-" or letters fails, leaving value at the
    // 0 that toInt returns on failure.
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

OleDate ToOleDate(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return OleDate::fromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QDateTime ToQDateTime(const OleDate& d)
{
    // An invalid date shows as the current date and time rather than as an empty box.
    if (!d.isValid())
        return QDateTime::currentDateTime();
    return QDateTime(QDate(d.year(), d.month(), d.day()), QTime(d.hour(), d.minute(), d.second()));
}

// A market-system document gives its own system and a portfolio gives its combined system. Any
// other document gives null, which the slots treat as nothing to do.
MarketSystem* SystemOf(ui::Document* doc)
{
    if (auto* ms = qobject_cast<KEQDoc*>(doc))
        return &ms->marketSystem;
    if (auto* pf = qobject_cast<PortDoc*>(doc))
        return &pf->combined();
    return nullptr;
}

KEQ2ChartFormat* FormatOf(ui::Document* doc)
{
    if (auto* ms = qobject_cast<KEQDoc*>(doc))
        return &ms->chartFormat;
    if (auto* pf = qobject_cast<PortDoc*>(doc))
        return &pf->chartFormat;
    return nullptr;
}

double ExitDateOr(const Sequence& seq, int index)
{
    // Falls back to the current date when the index lies outside the counted trades or the stored
    // list, or when the trade has no valid exit date. Example: trade number 0 of an empty sequence
    // gives index -1, so the current date is used.
    if (index >= 0 && index < seq.tradeCount && index < static_cast<int>(seq.trades.size()) &&
        seq.trades[index].exitDate.isValid())
        return seq.trades[index].exitDate.value();
    return OleDate::now().value();
}

} // namespace

ChartToolbar::ChartToolbar(ui::MdiMainWindow* frame)
    : QToolBar(QStringLiteral("Chart Toolbar"), frame), frame_(frame)
{
    setObjectName(QStringLiteral("ChartToolbar"));
    auto combo = [this](int id, int width, const QStringList& items) {
        // Each control is created without a parent and handed to addItem, which wraps it in a
        // QWidgetAction. It appears on the toolbar only when that action is added in the loop
        // below.
        auto* c = new QComboBox;
        ui::SetControlId(c, id);
        c->addItems(items);
        c->setMinimumWidth(width);
        c->setCurrentIndex(0);
        addItem(id, c);
        return c;
    };
    equityType_ = combo(cmd::kChartEquityType, 120,
                        {QStringLiteral("Current Sequence"), QStringLiteral("Monte Carlo")});
    plotType_ = combo(cmd::kChartPlotType, 100,
                      {QStringLiteral("Plot by Trade"), QStringLiteral("Plot by Day"),
                       QStringLiteral("Plot by Week"), QStringLiteral("Plot by Month"),
                       QStringLiteral("Plot by Year")});
    plotScale_ =
        combo(cmd::kChartPlotScale, 100, {QStringLiteral("Linear"), QStringLiteral("Logarithmic")});
    auto label = [this](int id) {
        auto* l = new QLabel(itemText(id));
        ui::SetControlId(l, id);
        l->setEnabled(false);
        l->setContentsMargins(4, 0, 4, 0);
        addItem(id, l);
    };
    auto edit = [this](int id) {
        // Each number box starts at 1 until loadFrom sets the real range.
        auto* e = new QLineEdit(QStringLiteral("1"));
        ui::SetControlId(e, id);
        e->setFixedWidth(75);
        addItem(id, e);
        return e;
    };
    auto date = [this](int id) {
        auto* d = new QDateTimeEdit(QDateTime::currentDateTime());
        ui::SetControlId(d, id);
        d->setCalendarPopup(true);
        // The user's short date, as every other date of the program reads.
        d->setDisplayFormat(ui::ShortDateDisplayFormat());
        // A date typed by keys counts once it is entered: each key would
        // otherwise pick a trade, whose own date then replaces the text
        // being typed.
        d->setKeyboardTracking(false);
        d->setMinimumWidth(100);
        addItem(id, d);
        return d;
    };
    label(cmd::kChartTradesLabel);
    firstEdit_ = edit(cmd::kChartFirstTrade);
    startDate_ = date(cmd::kChartStartDate);
    label(cmd::kChartToLabel);
    lastEdit_ = edit(cmd::kChartLastTrade);
    endDate_ = date(cmd::kChartEndDate);
    recalculate_ = new QToolButton;
    recalculate_->setText(QStringLiteral("Recalculate"));
    recalculate_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ui::SetControlId(recalculate_, cmd::kChartRecalculate);
    addItem(cmd::kChartRecalculate, recalculate_);

    // DefaultItems gives the order, and a 0 there stands for a separator.
    for (int id : DefaultItems()) {
        if (id == 0)
            addSeparator();
        else
            addAction(itemAction(id));
    }

    // Each control's status-bar prompt and tool tip, from the string table.
    const std::pair<QWidget*, int> prompted[] = {
        {equityType_, cmd::kChartEquityType}, {plotType_, cmd::kChartPlotType},
        {plotScale_, cmd::kChartPlotScale},   {firstEdit_, cmd::kChartFirstTrade},
        {startDate_, cmd::kChartStartDate},   {lastEdit_, cmd::kChartLastTrade},
        {endDate_, cmd::kChartEndDate},       {recalculate_, cmd::kChartRecalculate}};
    for (const auto& [control, id] : prompted) {
        control->setStatusTip(ui::ActionManager::statusPrompt(id));
        control->setToolTip(ui::ActionManager::toolTip(id));
    }

    // textChanged moves the paired date as the user types; returnPressed also reports a number
    // that cannot be read.
    connect(firstEdit_, &QLineEdit::textChanged, this, [this] { onTradeNumberChanged(false); });
    connect(lastEdit_, &QLineEdit::textChanged, this, [this] { onTradeNumberChanged(true); });
    connect(firstEdit_, &QLineEdit::returnPressed, this, [this] { onTradeNumberEntered(false); });
    connect(lastEdit_, &QLineEdit::returnPressed, this, [this] { onTradeNumberEntered(true); });
    // Changes made by code go through setDateQuietly, whose blocker keeps them from coming back
    // here as a choice of trade.
    connect(startDate_, &QDateTimeEdit::dateTimeChanged, this, [this] { onDateChanged(false); });
    connect(endDate_, &QDateTimeEdit::dateTimeChanged, this, [this] { onDateChanged(true); });
    connect(recalculate_, &QToolButton::clicked, this, [this] { onRecalculate(); });
    connect(plotScale_, &QComboBox::currentIndexChanged, this, [this] { onPlotScaleChanged(); });
    connect(plotType_, &QComboBox::currentIndexChanged, this, [this] { onPlotTypeChanged(); });
    connect(equityType_, &QComboBox::currentIndexChanged, this, [this] { onEquityTypeChanged(); });
}

std::vector<int> ChartToolbar::DefaultItems()
{
    return {
        cmd::kChartEquityType,  cmd::kChartPlotType,   cmd::kChartPlotScale,  0,
        cmd::kChartTradesLabel, cmd::kChartFirstTrade, cmd::kChartStartDate,  cmd::kChartToLabel,
        cmd::kChartLastTrade,   cmd::kChartEndDate,    cmd::kChartRecalculate};
}

QString ChartToolbar::itemText(int id)
{
    // The two labels have fixed text; every other id takes its tool tip from the action manager.
    switch (id) {
        case cmd::kChartTradesLabel:
            return QStringLiteral("Trades:");
        case cmd::kChartToLabel:
            return QStringLiteral("to");
        default:
            return ui::ActionManager::toolTip(id);
    }
}

void ChartToolbar::addItem(int id, QWidget* widget)
{
    auto* action = new QWidgetAction(this);
    action->setDefaultWidget(widget);
    action->setText(itemText(id));
    action->setToolTip(ui::ActionManager::toolTip(id));
    action->setStatusTip(ui::ActionManager::statusPrompt(id));
    widget->setToolTip(ui::ActionManager::toolTip(id));
    widget->setStatusTip(ui::ActionManager::statusPrompt(id));
    items_.emplace(id, action);
}

QWidgetAction* ChartToolbar::itemAction(int id) const
{
    const auto it = items_.find(id);
    // Null for an id that was never added.
    return it == items_.end() ? nullptr : it->second;
}

void ChartToolbar::setControlsActive(bool active)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{equityType_, plotType_, plotScale_, firstEdit_, lastEdit_,
                                         startDate_, endDate_, recalculate_})
        w->setEnabled(active);
}

ui::Document* ChartToolbar::activeDocument() const
{
    return frame_ ? frame_->activeDocument() : nullptr;
}

const Sequence* ChartToolbar::activeSequence() const
{
    MarketSystem* ms = SystemOf(activeDocument());
    return ms ? &ms->sequence : nullptr;
}

void ChartToolbar::setComboQuietly(QComboBox* combo, int index)
{
    // Nothing is done when the index is already current. Otherwise signals are blocked, so the
    // slot does not treat the change as the user's choice and write the format or show a message.
    if (combo->currentIndex() == index)
        return;
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
}

void ChartToolbar::setRangeEdited(bool edited)
{
    // Only a MainFrame carries the flag; other frames are left alone.
    if (auto* frame = qobject_cast<MainFrame*>(frame_))
        frame->rangeEdited = edited;
}

void ChartToolbar::setDateQuietly(QDateTimeEdit* edit, double oleDate)
{
    const QSignalBlocker block(edit);
    edit->setDateTime(ToQDateTime(OleDate(oleDate)));
}

void ChartToolbar::loadFrom(ui::Document* doc)
{
    MarketSystem* ms = SystemOf(doc);
    KEQ2ChartFormat* format = FormatOf(doc);
    if (!ms || !format)
        return;
    const Sequence& seq = ms->sequence;
    const int n = seq.tradeCount;
    // Stored indices are zero-based, while the shown numbers are one-based, clamped to 1..n, and 0
    // for an empty sequence. Example: firstIndex 9 with 5 trades shows 5.
    firstTradeNumber = n > 0 ? std::min(std::max(seq.firstIndex + 1, 1), n) : 0;
    lastTradeNumber = n > 0 ? std::min(std::max(seq.lastIndex + 1, 1), n) : 0;
    {
        const QSignalBlocker a(firstEdit_), b(lastEdit_);
        firstEdit_->setText(QString::number(firstTradeNumber));
        lastEdit_->setText(QString::number(lastTradeNumber));
    }
    // The dates follow the shown numbers.
    setDateQuietly(startDate_, ExitDateOr(seq, firstTradeNumber - 1));
    setDateQuietly(endDate_, ExitDateOr(seq, lastTradeNumber - 1));
    setComboQuietly(plotScale_, format->logScale ? 1 : 0);
    // plotType is clamped to the five items of the combo.
    setComboQuietly(plotType_, std::clamp(format->plotType, 0, 4));
    setComboQuietly(equityType_, format->equityType ? 1 : 0);
    // Recalculate is disabled when the sequence has no trades.
    recalculate_->setEnabled(n != 0);
}

void ChartToolbar::onTradeNumberChanged(bool last)
{
    QLineEdit* edit = last ? lastEdit_ : firstEdit_;
    int v = 0;
    if (!ParseTradeNumber(edit->text(), v))
        return; // still typing ("", "-"): told on Return or Recalculate
    const Sequence* seq = activeSequence();
    const int n = seq ? seq->tradeCount : 0;
    // Clamped to 1..n, though the text itself is left as typed. Example: typing 99 with 40 trades
    // shows trade 40's exit date. With no trades, n is 0, so k becomes 0 and the current date is
    // shown.
    const int k = std::min(std::max(v, 1), n);
    setDateQuietly(last ? endDate_ : startDate_,
                   seq ? ExitDateOr(*seq, k - 1) : OleDate::now().value());
}

void ChartToolbar::onTradeNumberEntered(bool last)
{
    QLineEdit* edit = last ? lastEdit_ : firstEdit_;
    int v = 0;
    // Only an unreadable number is reported here; a valid one repeats the date update.
    if (!ParseTradeNumber(edit->text(), v))
        ui::ShowMessageBox(QStringLiteral("KEQ"), QString::fromLatin1(kInvalidNumber), MbOk,
                           MbIconExclamation);
    else
        onTradeNumberChanged(last);
}

void ChartToolbar::onDateChanged(bool end)
{
    const Sequence* seq = activeSequence();
    if (!seq)
        return;
    const double d = ToOleDate((end ? endDate_ : startDate_)->dateTime()).value();
    int best = 0;
    double bestDistance = -1;
    for (int i = 0; i < seq->tradeCount && i < static_cast<int>(seq->trades.size()); ++i) {
        const OleDate& exit = seq->trades[i].exitDate;
        if (!exit.isValid())
            continue;
        // Only whole days count, since both values are truncated and times of day are ignored.
        const double distance = std::fabs(std::trunc(d) - std::trunc(exit.value()));
        // The comparison is strict, so among equal distances the earliest trade wins. With no
        // valid exit date, best stays 0 and trade 1 is chosen.
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    QLineEdit* edit = end ? lastEdit_ : firstEdit_;
    // This text change is not blocked. It fires textChanged, which snaps this date box to the
    // chosen trade's own exit date.
    edit->setText(QString::number(best + 1));
    // The range is marked as edited but not applied; a successful Recalculate clears the mark.
    setRangeEdited(true);
}

void ChartToolbar::onRecalculate()
{
    ui::Document* doc = activeDocument();
    MarketSystem* ms = SystemOf(doc);
    // Ignored while the system is busy.
    if (!ms || ms->busy.load())
        return;
    // A date typed and not yet entered counts: the button takes no focus
    // from its box.
    for (QDateTimeEdit* date : {startDate_, endDate_})
        date->interpretText();
    int a = 0, b = 0;
    if (!ParseTradeNumber(firstEdit_->text(), a) || !ParseTradeNumber(lastEdit_->text(), b)) {
        ui::ShowMessageBox(QStringLiteral("KEQ"), QString::fromLatin1(kInvalidNumber), MbOk,
                           MbIconExclamation);
        return;
    }
    // An empty sequence leaves everything unchanged, even after both numbers have been read.
    const int n = ms->sequence.tradeCount;
    if (n == 0)
        return;
    // Example with n = 50: entries 0 and 80 become 1 and 50, while 30 and 10 become 30 and 30,
    // because last is raised to first.
    const int first = std::min(std::max(a, 1), n);
    const int last = std::min(std::max(first, b), n);
    // A portfolio takes the one-based range, while a market system's sequence takes zero-based
    // indices.
    if (auto* pf = qobject_cast<PortDoc*>(doc))
        pf->portfolio->SetUserTradeRange(first, last);
    else
        ms->sequence.SetRange(first - 1, last - 1);
    setRangeEdited(false);
    doc->setModified(true);
    auto* analysis = dynamic_cast<ui::AnalysisDocument*>(doc);
    // The panes flag is set and the results flags are cleared before the views update, so they
    // redraw for the new range.
    analysis->refreshPanesFlag() = 1;
    dlg::ClearResultsFlags(ms->analysis);
    doc->updateAllViews();
}

namespace {

ChartView* ActiveChartView(ui::MdiMainWindow* frame, ui::Document* doc)
{
    // Only the active view counts, and only when it shows this document.
    auto* view = qobject_cast<ChartView*>(frame->activeView());
    return view && view->document() == doc ? view : nullptr;
}

} // namespace

void ChartToolbar::onPlotScaleChanged()
{
    ui::Document* doc = activeDocument();
    MarketSystem* ms = SystemOf(doc);
    KEQ2ChartFormat* format = FormatOf(doc);
    if (!ms || !format)
        return;
    const int stored = format->logScale;
    int chosen = plotScale_->currentIndex();
    // Index 1 is Logarithmic. It needs metrics 4 and 5 both above zero; if reading them throws,
    // both stay 0 and the choice is refused.
    if (chosen == 1) {
        double high = 0.0, low = 0.0;
        try {
            high = ms->analysis.statsAll.GetMetric(4);
            low = ms->analysis.statsAll.GetMetric(5);
        } catch (const std::exception&) {
        }
        if (high <= 0.0 || low <= 0.0) {
            ui::ShowMessageBox(
                QStringLiteral("KEQ"),
                QStringLiteral("Log plotting unavailable. Negative or zero equity values."), MbOk,
                MbIconExclamation);
            chosen = 0;
        }
    }
    // A new choice is stored and the active chart refreshed. When the choice equals the stored
    // one, including after a refusal, the combo is set back to the stored value without signals.
    if (chosen != stored) {
        format->logScale = chosen;
        doc->setModified(true);
        if (ChartView* view = ActiveChartView(frame_, doc))
            view->RefreshChartOptions();
        return;
    }
    setComboQuietly(plotScale_, stored);
}

void ChartToolbar::onPlotTypeChanged()
{
    ui::Document* doc = activeDocument();
    MarketSystem* ms = SystemOf(doc);
    KEQ2ChartFormat* format = FormatOf(doc);
    if (!ms || !format)
        return;
    const int stored = format->plotType;
    int chosen = plotType_->currentIndex();
    // Every plot but per-trade needs a chronological sequence. Otherwise the sequence's own error
    // text is shown and per-trade is kept.
    if (chosen > 0 && !ms->sequence.IsChronological()) {
        ui::ShowMessageBox(QStringLiteral("KEQ"),
                           QString::fromStdString(ms->sequence.GetDateRangeError()), MbOk,
                           MbIconInformation);
        chosen = 0;
    }
    if (chosen != stored) {
        format->plotType = chosen;
        doc->setModified(true);
        ChartView* view = ActiveChartView(frame_, doc);
        const bool portfolio = qobject_cast<PortDoc*>(doc) != nullptr;
        // Panel heights are adjusted only for a portfolio or for the current-sequence equity type.
        if (view && (portfolio || format->equityType == 0)) {
            EquityChart& c = view->chart();
            // Leaving a date plot, or moving between two of them, restores sizePanelHeight from
            // hiddenPanelSplit. Entering one from per-trade saves sizePanelHeight into
            // hiddenPanelSplit.
            if (stored != 0)
                c.sizePanelHeight = c.hiddenPanelSplit;
            else if (chosen != 0)
                c.hiddenPanelSplit = c.sizePanelHeight;
            view->RefreshChartOptions();
        }
        return;
    }
    setComboQuietly(plotType_, stored);
}

void ChartToolbar::onEquityTypeChanged()
{
    ui::Document* doc = activeDocument();
    MarketSystem* ms = SystemOf(doc);
    KEQ2ChartFormat* format = FormatOf(doc);
    if (!ms || !format)
        return;
    const int stored = format->equityType;
    int chosen = equityType_->currentIndex();
    // Monte Carlo needs a valid Monte Carlo run on the system.
    if (chosen != 0 && !ms->analysis.monteCarloValid) {
        ui::ShowMessageBox(
            QStringLiteral("KEQ"),
            QStringLiteral(
                "Monte Carlo plotting unavailable. Please run Monte Carlo analysis first."),
            MbOk, MbIconInformation);
        chosen = 0;
    }
    if (chosen != stored) {
        format->equityType = chosen;
        doc->setModified(true);
        if (ChartView* view = ActiveChartView(frame_, doc)) {
            EquityChart& c = view->chart();
            // Heights are swapped only in per-trade plotting: moving to Monte Carlo saves
            // sizePanelHeight, and moving back restores it.
            if (format->plotType == 0) {
                if (chosen != 0)
                    c.hiddenPanelSplit = c.sizePanelHeight;
                else
                    c.sizePanelHeight = c.hiddenPanelSplit;
            }
            view->RefreshChartOptions();
        }
        return;
    }
    setComboQuietly(equityType_, stored);
}

} // namespace keq::app
