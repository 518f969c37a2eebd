/*
 * Plots one metric of a market system against one position-sizing variable. The dialog owns a
 * private copy of the system and runs tools::RunParameterStudy on a single worker thread. Each
 * point the worker reports is passed through Post to the dialog, where it is added to the
 * StudyChart and advances the progress bar. A last post joins the worker, re-enables the inputs
 * and emits the number of points drawn. Cancelling raises both the dialog's flag and the copy's
 * own cancel field, and the points already drawn stay on the chart. StudyChart repaints on every
 * change: the y range is fitted to its points and the x range comes from the axis it was given.
 */
#include "dialogs/parameter_studies_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialogs/tools/tool_widgets.h"
#include "dialogs/tools_fields.h"
#include "engine/market_system.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "framework/posted_messages.h"
#include "framework/themes.h"
#include "platform/c_format.h"

namespace keq::ui {

namespace {

QString Label(const char* format, double v)
{
    // Formats one value with a printf-style format, used for every tick label.
    return QString::fromStdString(CFormat(format, v));
}

// Round limits and about five steps.
std::vector<double> Ticks(double lo, double hi)
{
    std::vector<double> t;
    // An empty or inverted range, or a NaN limit (the negated test catches it), gives a single
    // tick at lo.
    if (!(hi > lo)) {
        t.push_back(lo);
        return t;
    }
    // Worked case: lo 0, hi 37 gives raw 7.4 and mag 1. 7.4 exceeds 5 × 1, so step is 10 and the
    // ticks are 0, 10, 20, 30. Each tick lies within [lo, hi], apart from the small tolerance at
    // the top.
    const double raw = (hi - lo) / 5;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * mag) {
            step = m * mag;
            break;
        }
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
        t.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return t;
}

} // namespace

// ---- chart --------------------------------------------------------------------------

StudyChart::StudyChart(QWidget* parent) : QWidget(parent)
{
}

void StudyChart::clear()
{
    // Each setter below calls update(), which only schedules a repaint, so adding many points
    // costs one paint per event-loop turn.
    points_.clear();
    update();
}

void StudyChart::setXAxis(const tools::StudyAxis& axis)
{
    xAxis_ = axis;
    // Until an axis is set, paintEvent uses 0 to 500 with "%.0f" labels.
    axisSet_ = true;
    update();
}

void StudyChart::setYFormat(const char* format)
{
    yFormat_ = format;
    update();
}

void StudyChart::addPoint(const tools::StudyPoint& p)
{
    points_.push_back(p);
    update();
}

void StudyChart::paintEvent(QPaintEvent*)
{
    const ThemeColors& colors = CurrentThemeColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), colors.chartBack);
    QFont titleFont = font();
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    QFont axisFont = font();
    axisFont.setPixelSize(12);
    const QFontMetrics fm(font());

    p.setPen(colors.chartText);
    p.setFont(titleFont);
    const int titleH = QFontMetrics(titleFont).height() + 8;
    p.drawText(QRect(0, 4, width(), titleH), Qt::AlignCenter,
               QStringLiteral("Performance vs. Position Sizing"));

    // y range: automatic over the points, x range: fixed by the axis.
    double ylo = 0, yhi = 1;
    // With no points the y range stays 0 to 1, so the empty chart still gets ticks.
    if (!points_.empty()) {
        ylo = yhi = points_.front().y;
        for (const auto& pt : points_) {
            ylo = std::min(ylo, pt.y);
            yhi = std::max(yhi, pt.y);
        }
        // A flat curve is widened by 1 on each side; otherwise py would divide by zero.
        if (yhi - ylo < 1e-12) {
            ylo -= 1;
            yhi += 1;
        }
    }
    const std::vector<double> yTicks = Ticks(ylo, yhi);
    if (!yTicks.empty()) {
        ylo = std::min(ylo, yTicks.front());
        yhi = std::max(yhi, yTicks.back());
    }
    double xlo = axisSet_ ? xAxis_.low : 0, xhi = axisSet_ ? xAxis_.high : 500;
    // This guards px against a zero or negative width when the axis has low equal to or above
    // high.
    if (!(xhi > xlo))
        xhi = xlo + 1;
    const char* xFormat = axisSet_ ? xAxis_.format : "%.0f";

    int yLabelW = 0;
    for (double v : yTicks)
        yLabelW = std::max(yLabelW, fm.horizontalAdvance(Label(yFormat_, v)));
    const int axisTitleH = QFontMetrics(axisFont).height();
    // The left margin holds the rotated "Metric" title, the widest y label and the gaps between
    // them. The bottom margin holds the x labels and the "Size" title.
    const QRect plot(axisTitleH + 8 + yLabelW + 6, titleH + 8,
                     width() - (axisTitleH + 8 + yLabelW + 6) - 16,
                     height() - titleH - 8 - fm.height() - axisTitleH - 16);
    // A widget too small for a plot shows only its background and title.
    if (plot.width() < 10 || plot.height() < 10)
        return;
    // Both lambdas map data values to pixels; py is inverted because screen y grows downwards.
    auto px = [&](double x) { return plot.left() + (x - xlo) / (xhi - xlo) * plot.width(); };
    auto py = [&](double y) { return plot.bottom() - (y - ylo) / (yhi - ylo) * plot.height(); };

    p.setFont(font());
    QColor grid = colors.chartFrame;
    grid.setAlpha(70);
    for (double v : yTicks) {
        const double y = py(v);
        p.setPen(grid);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(colors.chartText);
        p.drawText(QRectF(plot.left() - yLabelW - 6, y - fm.height() / 2.0, yLabelW, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, Label(yFormat_, v));
    }
    for (double v : Ticks(xlo, xhi)) {
        const double x = px(v);
        p.setPen(grid);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(colors.chartText);
        const QString s = Label(xFormat, v);
        const int w = fm.horizontalAdvance(s);
        p.drawText(QPointF(x - w / 2.0, plot.bottom() + fm.ascent() + 4), s);
    }
    p.setPen(colors.chartFrame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    p.setFont(axisFont);
    p.setPen(colors.chartText);
    p.drawText(QRect(plot.left(), height() - axisTitleH - 4, plot.width(), axisTitleH),
               Qt::AlignCenter, QStringLiteral("Size"));
    p.save();
    p.translate(4, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-plot.height() / 2, 0, plot.height(), axisTitleH), Qt::AlignCenter,
               QStringLiteral("Metric"));
    p.restore();

    if (points_.empty())
        return;
    // Points outside the fixed x axis are clipped; the 4 px margin keeps markers on the frame
    // whole.
    p.setClipRect(plot.adjusted(-4, -4, 4, 4));
    const QColor line = QColor(31, 119, 180);
    QPainterPath path;
    path.moveTo(px(points_[0].x), py(points_[0].y));
    for (std::size_t i = 1; i < points_.size(); ++i)
        path.lineTo(px(points_[i].x), py(points_[i].y));
    p.setPen(QPen(line, 2));
    p.drawPath(path);
    p.setBrush(line);
    for (const auto& pt : points_)
        p.drawEllipse(QPointF(px(pt.x), py(pt.y)), 2.5, 2.5);
}

// ---- dialog -----------------------------------------------------------------------------

ParameterStudiesDlg::ParameterStudiesDlg(std::unique_ptr<MarketSystem> copy, QWidget* parent)
    : QDialog(parent), system_(std::move(copy))
{
    setWindowTitle(QStringLiteral("Parameter Studies"));
    const QFont dialogFont = DialogFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(dialogFont);

    chart_ = new StudyChart(this);
    SetControlId(chart_, kChart);
    metric_ = new QComboBox(this);
    for (int i = 0; i < tools::kStudyMetricCount; ++i)
        metric_->addItem(QString::fromUtf8(tools::StudyMetricText(i)));
    SetControlId(metric_, kMetric);
    variable_ = new QComboBox(this);
    for (int i = 0; i < tools::kStudyVariableCount; ++i)
        variable_->addItem(QString::fromUtf8(tools::StudyVariableText(i)));
    SetControlId(variable_, kVariable);
    minX_ = new QLineEdit(this);
    maxX_ = new QLineEdit(this);
    SetControlId(minX_, kMinX);
    SetControlId(maxX_, kMaxX);
    // The group's checked id is what plot passes to the study as the simulation type.
    simulation_ = tools_ui::SimulationChoice(this, kCurrentSequence, kMonteCarlo, 0);
    QAbstractButton* cur = simulation_->button(0);
    QAbstractButton* mc = simulation_->button(1);
    // Fifty points by default.
    points_ = new QLineEdit(FieldText(50), this);
    SetControlId(points_, kPoints);
    plot_ = new QPushButton(QStringLiteral("PLOT CURVE"), this);
    SetControlId(plot_, kPlot);
    plot_->setAutoDefault(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel_, kCancelStudy);
    cancel_->setAutoDefault(false);
    // Cancel is only enabled while a study runs; setInputsEnabled keeps it the inverse of the
    // inputs.
    cancel_->setEnabled(false);
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progress_->setValue(0);

    // Changing the variable overwrites both limits with that variable's default range on the copy.
    connect(variable_, &QComboBox::currentIndexChanged, this, [this](int) { variableChanged(); });
    connect(plot_, &QPushButton::clicked, this, &ParameterStudiesDlg::plot);
    connect(cancel_, &QPushButton::clicked, this, &ParameterStudiesDlg::cancelStudy);

    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Y Metric"), this), 0, 0);
    g->addWidget(metric_, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("X Variable"), this), 1, 0);
    g->addWidget(variable_, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Min X Value"), this), 0, 2);
    g->addWidget(minX_, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Max X Value"), this), 1, 2);
    g->addWidget(maxX_, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Calculate Y values using"), this), 0, 4);
    g->addWidget(cur, 1, 4);
    g->addWidget(mc, 2, 4);
    auto* pts = new QHBoxLayout;
    pts->addWidget(new QLabel(QStringLiteral("Plot "), this));
    pts->addWidget(points_);
    pts->addWidget(new QLabel(QStringLiteral("points along curve"), this));
    pts->addStretch(1);
    g->addLayout(pts, 2, 0, 1, 4);
    // The fields keep the template's widths; a wider window gives its room
    // to the chart and the space at the right of the fields.
    const DialogBaseUnits base = BaseUnitsOf(dialogFont);
    for (QLineEdit* e : {minX_, maxX_})
        e->setFixedWidth(DluToPixelsX(50, base));
    points_->setFixedWidth(DluToPixelsX(30, base));
    g->setColumnStretch(5, 1);
    auto* run = new QHBoxLayout;
    run->addWidget(plot_);
    run->addWidget(progress_, 1);
    run->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chart_, 1);
    layout->addLayout(g);
    layout->addLayout(run);
    // These widgets are disabled for the length of a run so its settings cannot change under it.
    inputs_ = {plot_, cur, mc, minX_, maxX_, points_, metric_, variable_};
    QWidget* order[] = {metric_, variable_, minX_, maxX_, cur, mc, points_, plot_, cancel_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Fills the limits for the initially selected variable before the window is shown.
    variableChanged();
    resize(DluToPixels(kWidthDlu, kHeightDlu, BaseUnitsOf(dialogFont)));
}

ParameterStudiesDlg::~ParameterStudiesDlg()
{
    // The worker reads *system_ and cancelFlag_, and both members are destroyed after this body
    // runs. The worker is therefore cancelled and joined here first.
    if (worker_.joinable()) {
        cancelFlag_ = 1;
        system_->cancel = 1;
        worker_.join();
    }
}

void ParameterStudiesDlg::variableChanged()
{
    const auto [lo, hi] = tools::DefaultStudyRange(variable_->currentIndex(), *system_);
    minX_->setText(FieldText(lo));
    maxX_->setText(FieldText(hi));
}

void ParameterStudiesDlg::setInputsEnabled(bool enabled)
{
    for (QWidget* w : inputs_)
        w->setEnabled(enabled);
    cancel_->setEnabled(!enabled);
}

void ParameterStudiesDlg::plot()
{
    // Only one study at a time, since worker_ holds a single thread.
    if (running())
        return;
    double lo = 0, hi = 0;
    int n = 0;
    // An unreadable limit or a point count outside 0 to 10000 leaves the chart and the inputs
    // untouched.
    if (!ExchangeDouble(minX_, lo) || !ExchangeDouble(maxX_, hi) ||
        !ExchangeInt(points_, n, std::make_pair(0, 10000)))
        return;
    // The chart is reset before the zero check, so a count of 0 clears it and sets the axes
    // without starting a worker.
    chart_->clear();
    chart_->setYFormat(tools::StudyYFormat(metric_->currentIndex()));
    chart_->setXAxis(tools::StudyXAxis(lo, hi));
    if (n == 0)
        return;
    progress_->setRange(0, n);
    progress_->setValue(0);
    setInputsEnabled(false);
    // The flag must be cleared before the thread starts, or a previous cancel would stop the new
    // study at once.
    cancelFlag_ = 0;
    // The choices are copied by value so the worker never touches a widget.
    const int variable = variable_->currentIndex(), metric = metric_->currentIndex(),
              simulation = simulation_->checkedId();
    QPointer<ParameterStudiesDlg> self(this);
    // The worker captures this for system_ and cancelFlag_; the destructor joins before either
    // goes away. Every post re-checks the QPointer and drops itself once the dialog is gone.
    worker_ = std::thread([this, self, variable, metric, simulation, lo, hi, n] {
        tools::RunParameterStudy(*system_, variable, metric, lo, hi, n, simulation, &cancelFlag_,
                                 [self](int i, tools::StudyPoint p) {
                                     Post(self.data(), [self, i, p] {
                                         if (self)
                                             self->pointReady(i, p);
                                     });
                                 });
        Post(self.data(), [self] {
            if (self)
                self->finished();
        });
    });
}

void ParameterStudiesDlg::pointReady(int i, tools::StudyPoint p)
{
    // i is zero-based: the third point sets the bar to 3 of n.
    chart_->addPoint(p);
    progress_->setValue(i + 1);
}

void ParameterStudiesDlg::finished()
{
    // This is the worker's last post, so join waits only for its lambda to return.
    if (worker_.joinable())
        worker_.join();
    setInputsEnabled(true);
    // After a cancel the count is the number of points computed, which can be fewer than
    // requested.
    emit studyFinished(static_cast<int>(chart_->points().size()));
}

void ParameterStudiesDlg::cancelStudy()
{
    // The worker keeps running until the study notices a flag; finished then re-enables the
    // inputs.
    cancelFlag_ = 1;
    system_->cancel = 1;
}

void ParameterStudiesDlg::reject()
{
    // Escape or closing during a run only cancels it; the window closes on a later request once
    // the study has finished.
    if (running()) {
        cancelStudy();
        return;
    }
    QDialog::reject();
}

void RunParameterStudies(MarketSystemDocument& doc, QWidget* parent)
{
    // The copy is built from doc.system(), and the dialog's destructor joins any worker before the
    // copy is freed.
    ParameterStudiesDlg dlg(std::make_unique<MarketSystem>(doc.system()), parent);
    dlg.exec();
}

} // namespace keq::ui
