/*
 * Collects trade statistics in a dialog, generates that many trade results and writes them into a
 * market system. RunCreateTradesDialog drives the flow: accept() checks every field into copies
 * and keeps them only when all pass. GenerateTradesWithProgress then produces the results from a
 * clock seed, in place for small counts and on a worker thread with a cancellable progress dialog
 * for larger ones. ApplyGeneratedTrades replaces or appends the results, after which the document
 * is marked modified and its views are updated.
 */
#include "dialogs/create_trades_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

#include "dialogs/tools_fields.h"
#include "engine/market_system.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "platform/crt_random.h"
#include "trades/locale_number.h"

namespace keq::ui {

namespace {

QString CurrencySymbol(Lcid lcid)
{
    // Cut to at most four characters, then trimmed, to fit the field labels.
    QString s = QString::fromStdString(GetLocaleCurrencySymbol(lcid));
    return s.left(4).trimmed();
}

QFont TitleFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

} // namespace

CreateTradesDlg::CreateTradesDlg(const MarketSystem& system, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Create Trades From Statistics"));
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);
    // A default size of 0 or less starts the size field at 1.
    size_ = system.analysis.defaultSize > 0 ? system.analysis.defaultSize : 1;
    const QString sym = CurrencySymbol(system.accountLcid);

    auto* intro =
        new QLabel(QStringLiteral("Enter trade details and press \"Create Trades\""), this);
    intro->setFont(TitleFont(dialogFont));
    SetControlId(intro, kIntro);

    auto edit = [this](int id, const QString& text) {
        auto* e = new QLineEdit(text, this);
        SetControlId(e, id);
        return e;
    };
    count_ = edit(kCount, FieldText(0));
    percent_ = edit(kPercentWinners, FieldText(0.0));
    avgWin_ = edit(kAverageWin, FieldText(0.0));
    avgLoss_ = edit(kAverageLoss, FieldText(0.0));
    bigWin_ = edit(kLargestWin, FieldText(0.0));
    bigLoss_ = edit(kLargestLoss, FieldText(0.0));
    sizeEdit_ = edit(kSize, FieldText(size_));
    mode_ = new QComboBox(this);
    mode_->addItems({QStringLiteral("Replace existing"), QStringLiteral("Append to existing")});
    SetControlId(mode_, kApplyMode);
    auto* unit = new QLabel(system.analysis.vehicle == 0 ? QStringLiteral("contracts per trade")
                                                         : QStringLiteral("shares per trade"),
                            this);
    SetControlId(unit, kSizeUnit);

    auto* g = new QGridLayout;
    int r = 0;
    // Places the label in column 0, the field in column 1 and an optional trailing widget in
    // column 2, then moves to the next row.
    auto row = [&](const QString& label, QWidget* field, QWidget* after = nullptr) {
        g->addWidget(new QLabel(label, this), r, 0);
        g->addWidget(field, r, 1);
        if (after)
            g->addWidget(after, r, 2);
        ++r;
    };
    row(QStringLiteral("Number of trades:"), count_);
    row(QStringLiteral("Percent winners:"), percent_, new QLabel(QStringLiteral("%"), this));
    row(QStringLiteral("Average win (") + sym + QStringLiteral("):"), avgWin_);
    row(QStringLiteral("Average loss (") + sym + QStringLiteral("):"), avgLoss_);
    row(QStringLiteral("Largest win (") + sym + QStringLiteral("):"), bigWin_);
    row(QStringLiteral("Largest loss (") + sym + QStringLiteral("):"), bigLoss_);
    row(QStringLiteral("Apply trades:"), mode_);
    row(QStringLiteral("Trade amounts are for"), sizeEdit_, unit);

    auto* buttons = new QDialogButtonBox(this);
    create_ = buttons->addButton(QStringLiteral("Create Trades"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    SetControlId(create_, kCreate);
    SetControlId(cancel, kCancel);
    create_->setDefault(true);
    // Disabled until the count is edited, so the first press of Enter cannot create trades from
    // the zero defaults.
    create_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enabled by the first edit of the count and enabled from then on.
    connect(count_, &QLineEdit::textEdited, this, [this] { create_->setEnabled(true); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(g);
    layout->addStretch();
    layout->addWidget(buttons);

    QWidget* order[] = {count_,   percent_, avgWin_,   avgLoss_, bigWin_,
                        bigLoss_, mode_,    sizeEdit_, create_,  cancel};
    // Chains each widget to the next, giving the tab order of the array.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Dialog units are scaled by the font's base units, and the result is widened to at least the
    // layout's size hint.
    resize(DluToPixels(kWidthDlu, kHeightDlu, BaseUnitsOf(dialogFont)).expandedTo(sizeHint()));
}

void CreateTradesDlg::accept()
{
    // Works on copies, so a failing field returns with the dialog still open and the earlier
    // accepted values untouched.
    tools::TradeStatistics s = stats_;
    int size = size_;
    // Percent winners must lie within 0 to 100, the count within 1 to 999999 and the size within 1
    // to 1000000; the win and loss amounts have no range.
    if (!ExchangeDouble(percent_, s.percentWinners, std::make_pair(0.0, 100.0)) ||
        !ExchangeInt(count_, s.count, std::make_pair(1, 999999)) ||
        !ExchangeDouble(avgWin_, s.averageWin) || !ExchangeDouble(bigWin_, s.largestWin) ||
        !ExchangeDouble(avgLoss_, s.averageLoss) || !ExchangeDouble(bigLoss_, s.largestLoss) ||
        !ExchangeInt(sizeEdit_, size, std::make_pair(1, 1000000)))
        return;
    stats_ = s;
    size_ = size;
    // Index 0 replaces the existing trades and index 1 appends to them.
    append_ = mode_->currentIndex();
    QDialog::accept();
}

std::vector<double> GenerateTradesWithProgress(tools::TradeStatistics stats, uint32_t seed,
                                               QWidget* parent)
{
    std::vector<double> values;
    // Counts up to the threshold run on the calling thread, with no progress dialog and no cancel.
    if (stats.count <= tools::kGenerateOnWorkerAbove) {
        tools::CrtLcg15 rng(seed);
        tools::GenerateTradeResults(stats, rng, values);
        return values;
    }
    // Shared with the worker: cancel is set by the GUI thread, and done carries the progress count
    // back from the worker.
    std::atomic<int> cancel{0};
    std::atomic<int> done{0};
    bool finished = false;
    QProgressDialog progress(QStringLiteral("Creating trades..."), QStringLiteral("Cancel"), 0,
                             stats.count, parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    QEventLoop loop;
    // A false return from the generator empties the results.
    QThread* worker = QThread::create([&] {
        tools::CrtLcg15 rng(seed);
        if (!tools::GenerateTradeResults(stats, rng, values, &cancel,
                                         [&](int n) { done.store(n, std::memory_order_relaxed); }))
            values.clear();
    });
    // A quit that arrives before exec starts would be lost, so the flag skips the loop in that
    // case.
    QObject::connect(worker, &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] { cancel = 1; });
    QTimer tick;
    // Every 100 ms the worker's count is copied into the bar, whose maximum is the trade count.
    QObject::connect(&tick, &QTimer::timeout, &progress,
                     [&] { progress.setValue(done.load(std::memory_order_relaxed)); });
    tick.start(100);
    worker->start();
    if (!finished)
        loop.exec();
    // The loop only quits; the wait makes sure the thread has ended before it is deleted and
    // before values is read.
    worker->wait();
    delete worker;
    // A cancel returns nothing, even when the worker had already finished.
    return cancel ? std::vector<double>{} : values;
}

void RunCreateTradesDialog(MarketSystemDocument& doc, QWidget* parent,
                           const std::function<void()>& openEquityTable)
{
    MarketSystem& ms = doc.system();
    CreateTradesDlg dlg(ms, parent);
    // A rejected dialog or a count of 0 or less leaves the document untouched.
    if (dlg.exec() != QDialog::Accepted || dlg.statistics().count <= 0)
        return;
    const std::vector<double> values =
        GenerateTradesWithProgress(dlg.statistics(), static_cast<uint32_t>(CrtTime()), parent);
    // An empty result, as after a cancel, also changes nothing.
    if (values.empty())
        return;
    const bool hadNone = tools::ApplyGeneratedTrades(ms, values, dlg.tradeSize(), dlg.applyMode());
    doc.markModified();
    doc.refreshPanesFlag() = 1;
    doc.updateViews();
    // The callback runs only when ApplyGeneratedTrades returned true and a callback was given.
    if (hadNone && openEquityTable)
        openEquityTable();
}

} // namespace keq::ui
