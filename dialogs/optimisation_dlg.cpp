/*
 * Builds two modeless optimisation windows, one for a market system's position sizing and one for
 * a portfolio's genetic optimisation, on a shared base that owns the common controls, the run
 * lifecycle and a progress timer. The base's optimize() takes the settings through the subclass's
 * writeSettings(), marks the model busy and starts a worker; the worker calls runEngine() and
 * posts finished() back to the window. The window, the worker and other users of the system share
 * the model's busy, cancel and save-best atomics. A 500 ms timer passes pending cancels on,
 * refreshes the figures through showProgress() and keeps Optimize and View Full Results in step
 * with the busy flag. Subclass constructors call buildCommon(), then objectiveGrid() and
 * progressGrid(), orderTabs(), and finishLayout() last, which starts the timer.
 */
#include "dialogs/optimisation_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <system_error>
#include <vector>

#include "dialogs/tools/core/optim_progress.h"
#include "dialogs/tools/tool_widgets.h"
#include "dialogs/tools_fields.h"
#include "engine/market_system.h"
#include "engine/optim_data.h"
#include "engine/ps_texts.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "framework/message_box_qt.h"
#include "framework/posted_messages.h"
#include "portfolio/genetic_optimiser.h"
#include "portfolio/portfolio.h"
#include "platform/paths.h"

namespace keq::ui {

namespace {

// Period of the timer that repeats pending cancels, reads the engine's progress and follows the
// busy flag, both during and between runs.
constexpr int kProgressPeriodMs = 500;

// The title is the prefix alone when PathFileName gives an empty name; otherwise the prefix, a
// colon and that name.
QString TitleFor(const char* prefix, const std::string& docTitle)
{
    const QString t = QString::fromStdString(PathFileName(docTitle));
    return t.isEmpty() ? QString::fromLatin1(prefix)
                       : QString::fromLatin1(prefix) + QStringLiteral(": ") + t;
}

} // namespace

using tools_ui::IdLabel;
using tools_ui::Q;
using tools_ui::ValueField;

// ---- shared base ------------------------------------------------------------------

OptimisationDlgBase::OptimisationDlgBase(QWidget* parent, AnalysisDocument& doc,
                                         MarketSystem& system, const char* boxTitle,
                                         std::function<void()> viewFullResults)
    : QDialog(parent), doc_(doc), flags_(system), boxTitle_(boxTitle),
      viewFullResults_(std::move(viewFullResults))
{
    // The window deletes itself once closed. closeEvent refuses to close while anything is busy,
    // so a worker still running at destruction is ended by the subclass destructors' stopWorker().
    setAttribute(Qt::WA_DeleteOnClose);
    // Modeless, so the document's views stay usable during a run; the busy flag keeps them and
    // this window from starting work on the same system at once.
    setModal(false);
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);
    // Bold-style font for the section headings ("Maximize:", "Simulation Type:" and the headings
    // the subclasses add).
    titleFont_ = tools_ui::TitleFont(dialogFont);
    titleFont_.setStyleHint(QFont::SansSerif);
    // Parented to the dialog. It is started only by finishLayout() and stopped in closeEvent(), so
    // no tick arrives before the controls exist.
    timer_ = new QTimer(this);
    timer_->setInterval(kProgressPeriodMs);
    connect(timer_, &QTimer::timeout, this, &OptimisationDlgBase::refreshProgress);
}

OptimisationDlgBase::~OptimisationDlgBase() = default;

// flags_ is initialised from the system passed to the constructor, so these atomics belong to the
// model, not to this window: the engine and any other user of the system read and write the same
// values.
std::atomic<int32_t>& OptimisationDlgBase::busyFlag()
{
    return flags_.busy;
}
std::atomic<int32_t>& OptimisationDlgBase::cancelFlag()
{
    return flags_.cancel;
}
std::atomic<int32_t>& OptimisationDlgBase::saveBestFlag()
{
    return flags_.saveBest;
}

void OptimisationDlgBase::stopWorker()
{
    // The owner went away mid-run: the worker must not outlive the model
    // it works on.
    if (worker_.joinable()) {
        // Cancel is raised before the join so the engine stops and join() returns. Busy is cleared
        // by hand because the posted finished() is skipped for a destroyed window.
        cancelFlag() = 1;
        worker_.join();
        busyFlag() = 0;
    }
}

// Each subclass stops the worker in its own destructor. The worker runs the subclass's runEngine()
// on the subclass's members, so it must end before those members are destroyed, which happens
// before the base destructor runs.
MarketSystemOptimisationDlg::~MarketSystemOptimisationDlg()
{
    stopWorker();
}
PortfolioOptimisationDlg::~PortfolioOptimisationDlg()
{
    stopWorker();
}

// Creates the controls both windows share and fills them from the analysis values the subclass
// passes in. The result still needs laying out with objectiveGrid() and progressGrid().
void OptimisationDlgBase::buildCommon(const QString& title, const QString& name, int objective,
                                      int limitDrawdown, double maxDrawdown, int simulation)
{
    setWindowTitle(title);
    maximizeTitle_ = IdLabel(this, QStringLiteral("Maximize:"), kMaximizeTitle);
    maximizeTitle_->setFont(titleFont_);
    objectives_ = new QButtonGroup(this);
    static const char* texts[8] = {"Net Profit",        "Ave Trade, %",     "Profit Factor",
                                   "Return-DD Ratio",   "Sharpe Ratio",     "Mod Sharpe Ratio",
                                   "Ave Position Size", "Max Position Size"};
    // Each objective's id in the group equals its index, so checkedId() returns the 0..7 value
    // stored in Analysis::objective.
    for (int i = 0; i < 8; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(texts[i]), this);
        SetControlId(r, kObjectiveIds[i]);
        objectives_->addButton(r, i);
    }
    // An objective outside 0..7 falls back to the first button; for example a stored 9 shows "Net
    // Profit" checked.
    if (QAbstractButton* b = objectives_->button(objective >= 0 && objective < 8 ? objective : 0))
        b->setChecked(true);
    limit_ = new QCheckBox(QStringLiteral("Limit max percent drawdown to "), this);
    SetControlId(limit_, kLimitDrawdown);
    limit_->setChecked(limitDrawdown != 0);
    drawdown_ = new QLineEdit(FieldText(maxDrawdown), this);
    SetControlId(drawdown_, kMaxDrawdown);
    drawdown_->setEnabled(limitDrawdown != 0);
    percent_ = IdLabel(this, QStringLiteral("%"), kPercentLabel);
    // The drawdown field is editable only while the box is ticked and the box itself is enabled,
    // so a click cannot re-enable it during a run.
    connect(limit_, &QCheckBox::clicked, this,
            [this](bool on) { drawdown_->setEnabled(on && limit_->isEnabled()); });

    simulationTitle_ = IdLabel(this, QStringLiteral("Simulation Type:"), kSimulationTitle);
    simulationTitle_->setFont(titleFont_);
    simulation_ = tools_ui::SimulationChoice(this, kCurrentSequence, kMonteCarlo, simulation);

    // autoDefault is off on every button, so Enter triggers only Optimize, the one explicit
    // default.
    auto button = [this](int id, const char* text, const char* tip) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        SetControlId(b, id);
        b->setAutoDefault(false);
        if (tip)
            b->setToolTip(QString::fromLatin1(tip));
        return b;
    };
    optimize_ = button(kOptimize, "Optimize", nullptr);
    optimize_->setDefault(true);
    cancel_ = button(kCancelRun, "Cancel", "Cancel optimization without saving results");
    cancelSave_ =
        button(kCancelSave, "Cancel Save", "Cancel optimization and save current best results");
    close_ = button(kClose, "Close", nullptr);
    viewResults_ = button(kViewResults, "View Full Results", nullptr);
    connect(optimize_, &QPushButton::clicked, this, &OptimisationDlgBase::optimize);
    connect(cancel_, &QPushButton::clicked, this, [this] { askCancel(false); });
    connect(cancelSave_, &QPushButton::clicked, this, [this] { askCancel(true); });
    // close() goes through closeEvent(), which refuses while a run or any other work holds the
    // system.
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
    connect(viewResults_, &QPushButton::clicked, this, [this] {
        if (viewFullResults_)
            viewFullResults_();
    });

    name_ = ValueField(this, kName);
    name_->setText(name);
    elapsed_ = ValueField(this, kElapsed);
    remaining_ = ValueField(this, kRemaining);
    iteration_ = ValueField(this, kIteration);
    iteration_->setText(QStringLiteral("0"));
    message_ = ValueField(this, kMessage);
    message_->setText(QString::fromLatin1(tools::kOptimIdleText));

    // These controls are disabled during a run. drawdown_ is left out because its state also
    // depends on the check box; setSettingsEnabled() handles it separately.
    settingsWidgets_ << maximizeTitle_ << limit_ << percent_ << simulationTitle_
                     << simulation_->button(0) << simulation_->button(1);
    for (QAbstractButton* b : objectives_->buttons())
        settingsWidgets_.append(b);
}

// Fills columns 0 and 1: the heading on row 0, then the eight objectives in two columns of four
// (index 5 lands on row 2, column 1), and the drawdown row on row 5. Subclasses add their own
// settings from column 2 on.
QGridLayout* OptimisationDlgBase::objectiveGrid()
{
    auto* s = new QGridLayout;
    s->addWidget(maximizeTitle_, 0, 0, 1, 2);
    for (int i = 0; i < 8; ++i)
        s->addWidget(objectives_->button(i), 1 + i % 4, i / 4);
    auto* dd = new QHBoxLayout;
    dd->addWidget(limit_);
    dd->addWidget(drawdown_);
    dd->addWidget(percent_);
    dd->addStretch();
    s->addLayout(dd, 5, 0, 1, 2);
    return s;
}

// Lays out the heading, name, elapsed and remaining rows. row comes back as the next free row, 4,
// where the subclass continues with its own figures.
QGridLayout* OptimisationDlgBase::progressGrid(const QString& nameLabel, int& row)
{
    auto* progressTitle = IdLabel(this, QStringLiteral("Optimization:"), kProgressTitle);
    progressTitle->setFont(titleFont_);
    auto* p = new QGridLayout;
    row = 0;
    p->addWidget(progressTitle, row++, 0, 1, 4);
    p->addWidget(IdLabel(this, nameLabel), row, 0);
    p->addWidget(name_, row++, 1, 1, 3);
    p->addWidget(IdLabel(this, QStringLiteral("Elapsed Time:")), row, 0);
    p->addWidget(elapsed_, row++, 1, 1, 3);
    p->addWidget(IdLabel(this, QStringLiteral("Estimated Time to Completion:")), row, 0);
    p->addWidget(remaining_, row++, 1, 1, 3);
    return p;
}

// Tab order runs through objectives, drawdown limit, the subclass's settings in the given order,
// then the five buttons. Each consecutive pair is linked, so an empty settings list just joins
// drawdown to Optimize.
void OptimisationDlgBase::orderTabs(std::initializer_list<QWidget*> settings)
{
    std::vector<QWidget*> chain;
    for (QAbstractButton* b : objectives_->buttons())
        chain.push_back(b);
    chain.push_back(limit_);
    chain.push_back(drawdown_);
    chain.insert(chain.end(), settings);
    for (QWidget* b : {optimize_, cancel_, cancelSave_, close_, viewResults_})
        chain.push_back(b);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
}

// Stacks settings, buttons and progress vertically, then puts the window in its idle state. The
// size comes from dialog units in the current font's base units but never below the layout's
// sizeHint(). This must be the last construction step, because it starts the timer, whose ticks
// read the subclass's controls.
void OptimisationDlgBase::finishLayout(QLayout* settings, QLayout* progress, int widthDlu,
                                       int heightDlu)
{
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {optimize_, cancel_, cancelSave_, close_, viewResults_})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addLayout(buttons);
    layout->addLayout(progress);
    layout->addStretch();
    setRunningState(false);
    resize(DluToPixels(widthDlu, heightDlu, BaseUnitsOf(font())).expandedTo(sizeHint()));
    // Optimize and View Full Results follow the model's busy flag even
    // between runs: a Monte Carlo run started from the view, or a long
    // recalculation, must not share the system with us.
    timer_->start();
}

QString OptimisationDlgBase::message() const
{
    return message_->text();
}

void OptimisationDlgBase::setMessage(const QString& text)
{
    message_->setText(text);
}

// Always one of 0..7 here: buildCommon() checks a button and the group keeps one checked.
int OptimisationDlgBase::objective() const
{
    return objectives_->checkedId();
}
int OptimisationDlgBase::simulationType() const
{
    return simulation_->checkedId();
}

// Cancel works only during a run and Close only outside one. Cancel Save also needs the subclass's
// cancelSaveAllowed(). Outside a run, Optimize and View Full Results are set by followBusy()
// rather than simply enabled.
void OptimisationDlgBase::setRunningState(bool running)
{
    cancel_->setEnabled(running);
    close_->setEnabled(!running);
    cancelSave_->setEnabled(running && cancelSaveAllowed());
    if (running) {
        optimize_->setEnabled(false);
        viewResults_->setEnabled(false);
    } else {
        followBusy();
    }
    setSettingsEnabled(!running);
}

// View Full Results needs both an idle system and a successful last run of this window; Optimize
// needs only the idle system.
void OptimisationDlgBase::followBusy()
{
    const bool idle = busyFlag().load() == 0;
    optimize_->setEnabled(idle);
    viewResults_->setEnabled(idle && resultsReady_);
}

void OptimisationDlgBase::optimize()
{
    // Nothing starts while this window runs or anything else holds the system busy.
    if (running() || busyFlag().load() != 0)
        return;
    // A bad field stops here: a run must not start on half-taken settings.
    if (!writeSettings())
        return;
    // Earlier results stop counting; finished() sets this again from the new result.
    resultsReady_ = false;
    setRunningState(true);
    setMessage(QString::fromLatin1(tools::kOptimRunningText));
    // Busy is raised on the window's thread before the worker exists, so the timer, the views and
    // other windows see the system taken from this point on.
    busyFlag() = 1;
    // The previous run's cancel requests are dropped. The model's flags were cleared in
    // finished().
    cancelAsked_ = false;
    saveAsked_ = false;
    // Views update now without recalculating: the run reads the system. A
    // portfolio's views recalculate while it is busy (after its setup), so
    // the update asks for a redraw only.
    doc_.postFrameRefresh();
    // The redraw-only flag is raised just for this update and then restored, so later updates
    // behave as they did before.
    int& redrawOnly = doc_.redrawOnlyFlag();
    const int kept = redrawOnly;
    redrawOnly = 1;
    doc_.updateViews();
    redrawOnly = kept;
    // The guarded pointer lets the completion notice posted by the worker do nothing if the window
    // has been deleted meanwhile.
    QPointer<OptimisationDlgBase> self(this);
    try {
        worker_ = startWorker([this, self] {
            // runEngine() runs on the worker thread. Only its result crosses back, and finished()
            // then runs on the window's thread through Post.
            const int result = runEngine();
            Post(this, [self, result] {
                if (self)
                    self->finished(result);
            });
        });
    } catch (const std::system_error&) {
        // No worker: nothing may stay busy, and the user is told.
        busyFlag() = 0;
        setRunningState(false);
        setMessage(QString::fromLatin1(tools::kOptimIdleText));
        doc_.postFrameRefresh();
        doc_.updateViews();
        ShowMessageBox(QString::fromLatin1(boxTitle_),
                       QStringLiteral("The optimization could not be started."), MbOk,
                       MbIconExclamation);
    }
}

// Runs on the window's thread. By now the worker has left runEngine(), so the join waits at most
// for its last return.
void OptimisationDlgBase::finished(int result)
{
    if (worker_.joinable())
        worker_.join();
    // The flags belonged to the run that ended: a cancel left standing
    // would stop the next analysis of the system before it began.
    cancelFlag() = 0;
    saveBestFlag() = 0;
    cancelAsked_ = false;
    saveAsked_ = false;
    busyFlag() = 0;
    doc_.postFrameRefresh();
    // A non-zero result is a completed optimisation that changed the parameters, so the document
    // counts as modified. A zero result leaves it as it was.
    if (result != 0)
        doc_.markModified();
    // Monte Carlo trials leave the analysis of the last value tried behind,
    // whatever the end: it is not the analysis of the parameters kept.
    if (result != 0 || flags_.analysis.optUseMonteCarlo != 0) {
        // The stored Monte Carlo analysis is marked invalid, and the document's panes are flagged
        // for refresh.
        flags_.analysis.monteCarloValid = 0;
        doc_.refreshPanesFlag() = 1;
    }
    // The window is idle before the views update: their recalculation may
    // stop on a message, and the run is over while it stands.
    resultsReady_ = result != 0;
    setRunningState(false);
    // However the run ended (a Cancel Save's question box closing exposes
    // the chart at once), a chart in the Monte Carlo display re-runs the
    // analysis the new parameters invalidated before anything paints it.
    doc_.updateViewsNow();
    // (A long recalculation goes on on a worker.)
    followBusy();
    reportEnd(result);
    // The run's last figures stay as they are until the next run, without
    // an estimate: the system may be busy again already (a Monte Carlo
    // display re-running), but not with this run.
    showProgress();
    emit runFinished(result);
}

// Reached from Cancel, Cancel Save, Esc and reject(). Nothing changes unless the user answers Yes.
void OptimisationDlgBase::askCancel(bool saveBest)
{
    const char* text = saveBest ? tools::kCancelSaveQuestion : tools::kCancelNoSaveQuestion;
    if (ShowMessageBox(QString::fromLatin1(boxTitle_), QString::fromLatin1(text), MbYesNo,
                       MbIconQuestion) != IdYes)
        return;
    // The run may have ended while the question was open.
    if (!running())
        return;
    cancelAsked_ = true;
    // Save-best is sticky: once Cancel Save is confirmed, a later plain Cancel in the same run
    // still saves the best results.
    saveAsked_ = saveAsked_ || saveBest;
    passCancelOn();
    // The actual stop is seen in finished(), which replaces this text through reportEnd().
    setMessage(QString::fromLatin1(tools::kOptimCancellingText));
}

void OptimisationDlgBase::passCancelOn()
{
    // The engine clears both flags when its run begins, so a cancel given
    // before the worker got there is given again until the engine keeps it.
    // Save-best goes first: the engine may stop as soon as it sees cancel.
    if (!cancelAsked_)
        return;
    // Both flags are written only when they read 0, so repeated ticks do not rewrite a value the
    // engine has already taken.
    if (saveAsked_ && saveBestFlag().load() == 0)
        saveBestFlag() = 1;
    if (cancelFlag().load() == 0)
        cancelFlag() = 1;
}

void OptimisationDlgBase::refreshProgress()
{
    // Between runs the engine's block holds an earlier run's figures (of
    // another window, too): only the buttons follow the busy flag then.
    if (!running()) {
        followBusy();
        return;
    }
    passCancelOn();
    showProgress();
}

// Applies to every widget in settingsWidgets_. The drawdown field also stays disabled while its
// check box is unticked.
void OptimisationDlgBase::setSettingsEnabled(bool enabled)
{
    for (QWidget* w : settingsWidgets_)
        w->setEnabled(enabled);
    drawdown_->setEnabled(enabled && limit_->isChecked());
}

void OptimisationDlgBase::keyPressEvent(QKeyEvent* event)
{
    // Esc asks to cancel instead of closing. Outside a run the question is still shown, but
    // askCancel() then returns without changing anything.
    if (event->key() == Qt::Key_Escape) {
        askCancel(false);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OptimisationDlgBase::reject()
{
    // Esc comes here through the dialog's own handling: it asks instead.
    askCancel(false);
}

void OptimisationDlgBase::closeEvent(QCloseEvent* event)
{
    // A close is refused while this run or any other work keeps the system busy, whoever set the
    // flag.
    if (running() || busyFlag().load() != 0) {
        event->ignore();
        return;
    }
    // The timer stops before deletion, so no tick reaches a window being destroyed.
    timer_->stop();
    event->accept();
}

// ---- market system ----------------------------------------------------------------

MarketSystemOptimisationDlg::MarketSystemOptimisationDlg(MarketSystemDocument& doc, QWidget* parent,
                                                         std::function<void()> viewFullResults)
    : OptimisationDlgBase(parent, doc, doc.system(), kTitle, std::move(viewFullResults)),
      system_(doc.system())
{
    // Every setting is read from the system's analysis block, which writeSettings() later writes
    // back.
    const Analysis& a = system_.analysis;
    buildCommon(TitleFor(kTitle, doc.documentTitle()), Q(doc.documentTitle()), a.objective,
                a.drawdownLimitOn, a.drawdownLimit, a.optUseMonteCarlo);
    optimize_->setToolTip(QStringLiteral("Start the position sizing optimization"));
    viewResults_->setToolTip(QStringLiteral("Open the position sizing optimization report"));

    auto* typeTitle = IdLabel(this, QStringLiteral("Optimization Type:"), kTypeTitle);
    typeTitle->setFont(titleFont_);
    // Id 0 is all trades and id 1 walk-forward, matching Analysis::walkForward; any non-zero
    // stored value selects walk-forward.
    type_ = tools_ui::RadioPair(this, QStringLiteral("All trades in current sequence"), kAllTrades,
                                QStringLiteral("Walk forward. Opt window:"), kWalkForward,
                                a.walkForward != 0 ? 1 : 0);
    QAbstractButton* all = type_->button(0);
    QAbstractButton* walk = type_->button(1);
    window_ = new QLineEdit(FieldText(a.optWindowLength), this);
    SetControlId(window_, kWindowLength);
    auto* trades = IdLabel(this, QStringLiteral("trades"), kTradesLabel);
    auto* searchTitle = IdLabel(this, QStringLiteral("Search Method:"), kSearchTitle);
    searchTitle->setFont(titleFont_);
    search_ = tools_ui::RadioPair(
        this, QStringLiteral("Adaptive search (default)"), kAdaptive,
        QStringLiteral("Exhaustive search (recommended for fixed size position sizing)"),
        kExhaustive, a.exhaustiveSearch != 0 ? 1 : 0);
    QAbstractButton* adaptive = search_->button(0);
    QAbstractButton* exhaustive = search_->button(1);

    connect(type_, &QButtonGroup::idClicked, this, [this](int) { showWindowLabels(); });
    // Typing a window length selects walk-forward by itself and shows the window fields that go
    // with it.
    connect(window_, &QLineEdit::textEdited, this, [this] {
        type_->button(1)->setChecked(true);
        showWindowLabels();
    });
    connect(objectives_, &QButtonGroup::idClicked, this, [this](int) { updateObjectiveLabels(); });

    // Settings block.
    QGridLayout* s = objectiveGrid();
    // The optimisation type and simulation type fill column 2 beside the objectives. The search
    // method spans all three columns below them.
    s->addWidget(typeTitle, 0, 2);
    s->addWidget(all, 1, 2);
    auto* wrow = new QHBoxLayout;
    wrow->addWidget(walk);
    wrow->addWidget(window_);
    wrow->addWidget(trades);
    s->addLayout(wrow, 2, 2);
    s->addWidget(simulationTitle_, 3, 2);
    s->addWidget(simulation_->button(0), 4, 2);
    s->addWidget(simulation_->button(1), 5, 2);
    s->addWidget(searchTitle, 6, 0, 1, 3);
    s->addWidget(adaptive, 7, 0, 1, 3);
    s->addWidget(exhaustive, 8, 0, 1, 3);

    // Progress block.
    auto* windowLabel = IdLabel(this, QStringLiteral("Window:"), kWindowLabel);
    auto* bestWindowLabel = IdLabel(this, QStringLiteral("Window:"), kBestWindowLabel);
    windowNow_ = ValueField(this, kWindow);
    bestWindow_ = ValueField(this, kBestWindow);
    // The parameter label is named from the analysis at construction and is not renamed later.
    const QString paramName = Q(GetPSParamName(a)) + QStringLiteral(":");
    auto* paramLabel = IdLabel(this, paramName, kParamLabel);
    auto* bestParamLabel = IdLabel(this, paramName, kBestParamLabel);
    param_ = ValueField(this, kParam);
    bestParam_ = ValueField(this, kBestParam);
    objectiveLabel_ = IdLabel(this, QString(), kObjectiveLabel);
    bestObjectiveLabel_ = IdLabel(this, QString(), kBestObjectiveLabel);
    objectiveValue_ = ValueField(this, kObjectiveValue);
    bestObjective_ = ValueField(this, kBestObjective);
    drawdownNow_ = ValueField(this, kDrawdown);
    bestDrawdown_ = ValueField(this, kBestDrawdown);
    windowNow_->setText(QStringLiteral("0"));
    bestWindow_->setText(QStringLiteral("0"));

    // progressGrid() returns r as 4, so iteration and window go on row 4.
    int r = 0;
    QGridLayout* p = progressGrid(QStringLiteral("Market System:"), r);
    p->addWidget(IdLabel(this, QStringLiteral("Iteration No.:")), r, 0);
    p->addWidget(iteration_, r, 1);
    p->addWidget(windowLabel, r, 2);
    p->addWidget(windowNow_, r++, 3);
    p->addWidget(paramLabel, r, 0);
    p->addWidget(param_, r, 1);
    p->addWidget(objectiveLabel_, r, 2);
    p->addWidget(objectiveValue_, r++, 3);
    p->addWidget(IdLabel(this, QStringLiteral("Max Drawdown (%):")), r, 0);
    p->addWidget(drawdownNow_, r++, 1);
    p->addWidget(IdLabel(this, QStringLiteral("Best Result:")), r++, 0);
    p->addWidget(bestWindowLabel, r, 2);
    p->addWidget(bestWindow_, r++, 3);
    p->addWidget(bestParamLabel, r, 0);
    p->addWidget(bestParam_, r, 1);
    p->addWidget(bestObjectiveLabel_, r, 2);
    p->addWidget(bestObjective_, r++, 3);
    p->addWidget(IdLabel(this, QStringLiteral("Max Drawdown (%):")), r, 0);
    p->addWidget(bestDrawdown_, r++, 1);
    p->addWidget(message_, r++, 0, 1, 4);

    settingsWidgets_ << typeTitle << all << walk << window_ << trades << searchTitle << adaptive
                     << exhaustive;
    // These four widgets are visible only while walk-forward is selected.
    windowLabels_ = {windowLabel, bestWindowLabel, windowNow_, bestWindow_};
    orderTabs(
        {all, walk, window_, simulation_->button(0), simulation_->button(1), adaptive, exhaustive});

    // The metric labels are filled before the window is sized, and the window labels are hidden or
    // shown after layout.
    updateObjectiveLabels();
    finishLayout(s, p, 359, 261);
    showWindowLabels();
}

// Cancel Save is offered only for the all-trades type (id 0), never for walk-forward.
bool MarketSystemOptimisationDlg::cancelSaveAllowed() const
{
    return type_->checkedId() == 0;
}

void MarketSystemOptimisationDlg::showWindowLabels()
{
    const bool walk = type_->checkedId() == 1;
    for (QWidget* w : windowLabels_)
        w->setVisible(walk);
}

void MarketSystemOptimisationDlg::updateObjectiveLabels()
{
    const QString text = Q(GetOptMetricName(objective())) + QStringLiteral(":");
    objectiveLabel_->setText(text);
    bestObjectiveLabel_->setText(text);
}

// Both fields are checked before anything is written, so a rejected entry leaves the analysis
// block exactly as it was.
bool MarketSystemOptimisationDlg::writeSettings()
{
    double maxDrawdown = system_.analysis.drawdownLimit;
    int window = system_.analysis.optWindowLength;
    if (!ExchangeDouble(drawdown_, maxDrawdown, std::make_pair(0.0, 100.0)) ||
        !ExchangeInt(window_, window))
        return false;
    Analysis& a = system_.analysis;
    a.objective = objective();
    a.drawdownLimitOn = limit_->isChecked() ? 1 : 0;
    a.drawdownLimit = maxDrawdown;
    a.optUseMonteCarlo = simulationType();
    a.walkForward = type_->checkedId();
    // The window length is clamped against the sequence's trade count, and the field is rewritten
    // so it shows the value actually used.
    a.optWindowLength = tools::ClampWindowLength(window, system_.sequence.tradeCount);
    window_->setText(FieldText(a.optWindowLength));
    a.exhaustiveSearch = search_->checkedId();
    return true;
}

int MarketSystemOptimisationDlg::runEngine()
{
    // Runs on the worker thread. A zero result means no result; the system's status text is kept
    // so reportEnd() can show it on the window's thread.
    const int result = system_.OptimizePositionSizing();
    system_.monteCarloResult = result;
    endMessage_ = result == 0 ? system_.statusText : std::string();
    return result;
}

void MarketSystemOptimisationDlg::reportEnd(int result)
{
    setMessage(
        QString::fromLatin1(result != 0 ? tools::kOptimSuccessText : tools::kOptimInvalidText));
    // The engine's reason for no result, shown here on the window's thread.
    if (result == 0 && !endMessage_.empty())
        ShowMessageBox(QString::fromLatin1(kTitle), Q(endMessage_), MbOk, MbIconExclamation);
}

void MarketSystemOptimisationDlg::showProgress()
{
    // The snapshot is read from the system and formatted together with the current method,
    // objective and running state; every field below is overwritten on each tick.
    const tools::MarketOptimTexts t = tools::FormatMarketOptimProgress(
        system_.OptimProgressSnapshot(), system_.analysis.psMethod, objective(), running());
    iteration_->setText(Q(t.iteration));
    windowNow_->setText(Q(t.window));
    bestWindow_->setText(Q(t.window));
    param_->setText(Q(t.parameterCurrent));
    bestParam_->setText(Q(t.parameterBest));
    objectiveValue_->setText(Q(t.objectiveCurrent));
    bestObjective_->setText(Q(t.objectiveBest));
    drawdownNow_->setText(Q(t.drawdownCurrent));
    bestDrawdown_->setText(Q(t.drawdownBest));
    elapsed_->setText(Q(t.elapsed));
    remaining_->setText(Q(t.remaining));
}

// ---- portfolio ---------------------------------------------------------------------

PortfolioOptimisationDlg::PortfolioOptimisationDlg(PortfolioDocument& doc, QWidget* parent,
                                                   std::function<void()> viewFullResults)
    : OptimisationDlgBase(parent, doc, doc.portfolioObject().combined, kBoxTitle,
                          std::move(viewFullResults)),
      portfolio_(doc.portfolioObject())
{
    // Every setting is read from the combined system's analysis block, which writeSettings() later
    // writes back.
    const Analysis& a = portfolio_.combined.analysis;
    buildCommon(TitleFor(kTitle, doc.documentTitle()), Q(doc.documentTitle()), a.objective,
                a.drawdownLimitOn, a.drawdownLimit, a.optUseMonteCarlo);
    // Same name field with the portfolio's own control id.
    SetControlId(name_, kPortfolioName);
    // Only the portfolio window spells out the fourth objective in full.
    objectives_->button(3)->setText(QStringLiteral("Return-Drawdown Ratio"));
    optimize_->setToolTip(QStringLiteral("Start the portfolio optimization"));
    viewResults_->setToolTip(QStringLiteral("Open the portfolio optimization report"));

    auto* startTitle = IdLabel(this, QStringLiteral("Starting Point:"), kStartTitle);
    startTitle->setFont(titleFont_);
    start_ = tools_ui::RadioPair(this, QStringLiteral("Current position sizing parameter values"),
                                 kStartCurrent, QStringLiteral("Values chosen by program"),
                                 kStartProgram, a.geneticStart != 0 ? 1 : 0);
    QAbstractButton* current = start_->button(0);
    QAbstractButton* program = start_->button(1);

    auto* geneticTitle =
        IdLabel(this, QStringLiteral("Genetic Optimization Settings:"), kGeneticTitle);
    geneticTitle->setFont(titleFont_);
    // Every genetic field clamps its value as it is typed, through clampTyped().
    auto edit = [this](int id, const QString& text) {
        auto* e = new QLineEdit(text, this);
        SetControlId(e, id);
        connect(e, &QLineEdit::textEdited, this, [this, e] { clampTyped(e); });
        return e;
    };
    population_ = edit(kPopulation, FieldText(a.populationSize));
    generations_ = edit(kGenerations, FieldText(a.generations));
    crossover_ = edit(kCrossover, FieldText(a.crossoverPercent));
    mutation_ = edit(kMutation, FieldText(a.mutationPercent));
    // In this window the drawdown field is clamped while typing too, with its own limits.
    connect(drawdown_, &QLineEdit::textEdited, this, [this] { clampTyped(drawdown_); });
    auto* popLabel = IdLabel(this, QStringLiteral("Population Size:"), kPopulationLabel);
    auto* genLabel = IdLabel(this, QStringLiteral("Number of Generations:"), kGenerationsLabel);
    auto* crossLabel = IdLabel(this, QStringLiteral("Crossover Percentage:"), kCrossoverLabel);
    auto* crossPct = IdLabel(this, QStringLiteral("%"), kCrossoverPercent);
    auto* mutLabel = IdLabel(this, QStringLiteral("Mutation Percentage:"), kMutationLabel);
    auto* mutPct = IdLabel(this, QStringLiteral("%"), kMutationPercent);

    // Simulation type and starting point fill columns 2–4 beside the objectives. The genetic
    // settings take rows 7 and 8 across all five columns.
    QGridLayout* s = objectiveGrid();
    s->addWidget(simulationTitle_, 0, 2, 1, 3);
    s->addWidget(simulation_->button(0), 1, 2, 1, 3);
    s->addWidget(simulation_->button(1), 2, 2, 1, 3);
    s->addWidget(startTitle, 3, 2, 1, 3);
    s->addWidget(current, 4, 2, 1, 3);
    s->addWidget(program, 5, 2, 1, 3);
    s->addWidget(geneticTitle, 6, 0, 1, 5);
    s->addWidget(popLabel, 7, 0);
    s->addWidget(population_, 7, 1);
    s->addWidget(crossLabel, 7, 2);
    s->addWidget(crossover_, 7, 3);
    s->addWidget(crossPct, 7, 4);
    s->addWidget(genLabel, 8, 0);
    s->addWidget(generations_, 8, 1);
    s->addWidget(mutLabel, 8, 2);
    s->addWidget(mutation_, 8, 3);
    s->addWidget(mutPct, 8, 4);

    fitness_ = ValueField(this, kFitness);
    drawdownNow_ = ValueField(this, kDrawdownNow);
    bestFitness_ = ValueField(this, kBestFitness);
    bestDrawdown_ = ValueField(this, kBestDrawdown);
    // progressGrid() returns r as 4, so the generation row starts there.
    int r = 0;
    QGridLayout* p = progressGrid(QStringLiteral("Portfolio:"), r);
    p->addWidget(IdLabel(this, QStringLiteral("Generation:")), r, 0);
    p->addWidget(iteration_, r++, 1);
    p->addWidget(IdLabel(this, QStringLiteral("Fitness:")), r, 0);
    p->addWidget(fitness_, r, 1);
    p->addWidget(IdLabel(this, QStringLiteral("Max Drawdown (%):")), r, 2);
    p->addWidget(drawdownNow_, r++, 3);
    p->addWidget(IdLabel(this, QStringLiteral("Best Result:")), r++, 0);
    p->addWidget(IdLabel(this, QStringLiteral("Fitness:")), r, 0);
    p->addWidget(bestFitness_, r, 1);
    p->addWidget(IdLabel(this, QStringLiteral("Max Drawdown (%):")), r, 2);
    p->addWidget(bestDrawdown_, r++, 3);
    p->addWidget(message_, r++, 0, 1, 4);

    settingsWidgets_ << startTitle << current << program << geneticTitle << popLabel << genLabel
                     << crossLabel << mutLabel << crossPct << mutPct << population_ << generations_
                     << crossover_ << mutation_;
    orderTabs({simulation_->button(0), simulation_->button(1), current, program, population_,
               generations_, crossover_, mutation_});
    finishLayout(s, p, 361, 268);
}

void PortfolioOptimisationDlg::clampTyped(QLineEdit* field)
{
    // Only the typed field is clamped; an unreadable text is left for the
    // check at Optimize (no pop-up while typing).
    if (field == population_ || field == generations_) {
        const auto v = ParseFieldInt(field->text());
        if (!v)
            return;
        // Population and generations each use their own clamp. The text is rewritten only when the
        // clamp changed the value, so ordinary typing is left alone.
        const int c = field == population_ ? tools::ClampPopulationTyped(*v)
                                           : tools::ClampGenerationsTyped(*v);
        if (c != *v)
            field->setText(FieldText(c));
        return;
    }
    const auto v = ParseFieldDouble(field->text());
    if (!v)
        return;
    // The drawdown field has its own clamp; crossover and mutation share the percent clamp.
    const double c =
        field == drawdown_ ? tools::ClampDrawdownTyped(*v) : tools::ClampPercentTyped(*v);
    if (c != *v)
        field->setText(FieldText(c));
}

// The accepted ranges are population 1 to 2147483647, generations 0 up, and percentages 0 to 100.
// All five fields are checked before anything is written, so one bad field leaves the analysis
// unchanged.
bool PortfolioOptimisationDlg::writeSettings()
{
    Analysis& a = portfolio_.combined.analysis;
    double maxDrawdown = a.drawdownLimit, crossover = a.crossoverPercent,
           mutation = a.mutationPercent;
    int population = a.populationSize, generations = a.generations;
    if (!ExchangeDouble(drawdown_, maxDrawdown, std::make_pair(0.0, 100.0)) ||
        !ExchangeInt(population_, population, std::make_pair(1, 2147483647)) ||
        !ExchangeInt(generations_, generations, std::make_pair(0, 2147483647)) ||
        !ExchangeDouble(crossover_, crossover, std::make_pair(0.0, 100.0)) ||
        !ExchangeDouble(mutation_, mutation, std::make_pair(0.0, 100.0)))
        return false;
    a.objective = objective();
    a.drawdownLimitOn = limit_->isChecked() ? 1 : 0;
    a.drawdownLimit = maxDrawdown;
    a.optUseMonteCarlo = simulationType();
    a.geneticStart = start_->checkedId();
    a.populationSize = population;
    a.generations = generations;
    a.crossoverPercent = crossover;
    a.mutationPercent = mutation;
    return true;
}

int PortfolioOptimisationDlg::runEngine()
{
    // Runs on the worker thread. The optimiser fills endMessage_ with its reason, which
    // reportEnd() shows only when the result is 0.
    const int result = OptimizePortfolio(portfolio_, endMessage_);
    portfolio_.monteCarloResult = result;
    return result;
}

// On success this window sets no message of its own; the text shown comes from the optimiser's
// status.
void PortfolioOptimisationDlg::reportEnd(int result)
{
    // The run's own reason ("cancelled or failed", with or without feasible
    // values); the pools' texts are in the status line already.
    if (result == 0 && !endMessage_.empty())
        ShowMessageBox(QString::fromLatin1(kBoxTitle), Q(endMessage_), MbOk, MbIconExclamation);
}

void PortfolioOptimisationDlg::showProgress()
{
    PortOptProgress progress;
    if (!portfolio_.ReadProgress(progress, 0))
        return; // the engine holds the block this instant; the next tick reads it
    const tools::PortfolioOptimTexts t =
        tools::FormatPortfolioOptimProgress(progress, objective(), OleDate::now(), running());
    iteration_->setText(Q(t.generation));
    fitness_->setText(Q(t.fitnessCurrent));
    bestFitness_->setText(Q(t.fitnessBest));
    drawdownNow_->setText(Q(t.drawdownCurrent));
    bestDrawdown_->setText(Q(t.drawdownBest));
    elapsed_->setText(Q(t.elapsed));
    remaining_->setText(Q(t.remaining));
    std::string status, error;
    // When the optimiser has a status text, it replaces the message line, including on the
    // showProgress() call made after the run ends.
    if (ReadOptimiserTexts(portfolio_, status, error, 0) && !status.empty())
        setMessage(Q(status));
}

// Opens the market-system window modelessly. The window deletes itself when closed, so the
// returned pointer must not be used after that unless guarded.
QDialog* OpenOptimisationDialog(MarketSystemDocument& doc, QWidget* parent,
                                std::function<void()> viewFullResults)
{
    auto* dlg = new MarketSystemOptimisationDlg(doc, parent, std::move(viewFullResults));
    dlg->show();
    return dlg;
}

// Opens the portfolio window the same way; the same rule on the returned pointer applies.
QDialog* OpenPortfolioOptimisationDialog(PortfolioDocument& doc, QWidget* parent,
                                         std::function<void()> viewFullResults)
{
    auto* dlg = new PortfolioOptimisationDlg(doc, parent, std::move(viewFullResults));
    dlg->show();
    return dlg;
}

} // namespace keq::ui
