/*
 * Shows a document's equity table in a modeless grid window and offers copy, export and print of
 * it. EquityTableWindow keeps one read table and a sort permutation. It asks an EquityTableKind
 * for everything tied to the document type: reading, cell and header texts, widths, sort keys,
 * busy state and cache freeing. One kind serves market-system documents with 16 columns and one
 * serves portfolios with 17. The model only forwards to the window, which maps each shown row
 * through the permutation to a table row. Row buffers are recycled through a singleton that a
 * detached thread can fill ahead. The report used by copy, save and print is made on first need.
 */
#include "reports/ui/equity_table_windows.h"

#include "resources/resources.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/optim_data.h"
#include "engine/market_system.h"
#include "framework/clipboard.h"
#include "framework/dialog_units.h"
#include "framework/document_interfaces.h"
#include "framework/help_window.h"
#include "portfolio/portfolio.h"
#include "reports/portfolio_reports.h"
#include "reports/portfolio_tables_report.h"
#include "reports/report_export.h"
#include "reports/trade_tables_report.h"
#include "reports/ui/report_commands.h"
#include "reports/ui/report_painter.h"
#include "resources/command_ids.h"
#include "trades/shared_functions.h"

namespace keq::ui {

// The result lists table rows in key order. NaN keys count as 0, which also keeps the comparison a
// strict weak ordering. The sort is stable, so ties keep their table order. For keys {3, NaN, 1},
// ascending gives {1, 2, 0} and descending gives {0, 2, 1}.
std::vector<int32_t> SortedPermutation(const std::vector<double>& keys, bool ascending)
{
    std::vector<int32_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    auto key = [&](int32_t i) {
        const double k = keys[static_cast<size_t>(i)];
        return std::isnan(k) ? 0.0 : k;
    };
    if (ascending)
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b) { return key(a) < key(b); });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b) { return key(a) > key(b); });
    return order;
}

// ---- row storage ----

namespace {

// The storage for the next table's rows; threads that prepare it may still
// run at exit, so it is never destroyed.
class RowStorage {
public:
    static RowStorage& Instance()
    {
        // The pointer is initialised once, even when several threads reach it first together. The
        // object is never deleted.
        static RowStorage* storage = new RowStorage;
        return *storage;
    }

    void prepare(size_t rows)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // No thread starts when the kept buffer already holds enough, or when a thread already
            // prepares at least as many rows. With a kept capacity of 1000, a request for 5000
            // starts a thread; a request for 3000 made meanwhile returns at once.
            if (spare_.capacity() >= rows || preparing_ >= rows)
                return;
            preparing_ = rows;
        }
        // The thread captures this, which stays valid because the storage is never destroyed.
        // Constructing the rows happens off the calling thread, so the window's later read skips
        // that cost.
        std::thread([this, rows] {
            std::vector<EquityTableRow> made(rows); // making the rows touches every page
            keep(std::move(made));
            std::lock_guard<std::mutex> lock(mutex_);
            // The mark is cleared only if no larger request has replaced it. A larger request
            // keeps its mark until its own thread ends.
            if (preparing_ == rows)
                preparing_ = 0;
        }).detach();
    }

    std::vector<EquityTableRow> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The caller gets the kept buffer and the pool is left empty, so two tables never share
        // one buffer.
        return std::exchange(spare_, {});
    }

    // Keeps the larger of `rows` and the kept storage; the other is freed
    // once the lock is given up.
    void keep(std::vector<EquityTableRow> rows)
    {
        // Clearing keeps the capacity and runs the element destructors before the lock is taken. A
        // kept buffer is therefore always empty, and only its capacity counts.
        rows.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        if (rows.capacity() > spare_.capacity())
            spare_.swap(rows);
    }

    size_t capacity()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return spare_.capacity();
    }

private:
    std::mutex mutex_;
    std::vector<EquityTableRow> spare_;
    // The row count of the largest preparation still running; 0 when none runs.
    size_t preparing_ = 0;
};

} // namespace

void PrepareEquityTableStorage(int rows)
{
    // Zero or negative counts prepare nothing.
    if (rows > 0)
        RowStorage::Instance().prepare(static_cast<size_t>(rows));
}

size_t PreparedEquityTableRows()
{
    return RowStorage::Instance().capacity();
}

// ---- model ----

int EquityTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children, and the same holds for columns.
    return parent.isValid() ? 0 : owner_->rows();
}

int EquityTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : owner_->columns();
}

QVariant EquityTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole) {
        // Numbers line up on the right, words and dates on the left, as in
        // the trade editor.
        return owner_->columnIsText(index.column()) ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                    : int(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole)
        return {};
    // The row is a shown row; the window maps it through the sort permutation.
    return owner_->cellText(index.row(), index.column());
}

QVariant EquityTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return owner_->headerText(section);
}

// The model stores nothing itself. A reset pair makes the view ask again for counts and cells
// after the window replaced its table.
void EquityTableModel::reset()
{
    beginResetModel();
    endResetModel();
}

// ---- window ----

namespace {

constexpr int kPageTop = 5, kPageGap = 5, kPageLeft = 10, kPageWidth = 600, kPageFont = 10;

QString Trimmed(const std::string& cell)
{
    return ToQString(cell).trimmed();
}

QString HeaderCell(const EquityTableData& table, int cell)
{
    return cell >= 0 && cell < static_cast<int>(table.header.size())
        ? Trimmed(table.header[static_cast<size_t>(cell)])
        : QString();
}

// A cell is quoted only when it holds a comma, a quote or a line break, and inner quotes are
// doubled. For example a"b,c becomes "a""b,c".
QString CsvCell(const QString& cell)
{
    if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"')) &&
        !cell.contains(QLatin1Char('\n')) && !cell.contains(QLatin1Char('\r')))
        return cell;
    QString quoted = cell;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

EquityTableWindow::EquityTableWindow(std::unique_ptr<const EquityTableKind> kind,
                                     const QString& name, int icon, QWidget* parent)
    : ModelessReportDialog(parent), kind_(std::move(kind)), columnCount_(kind_->columnCount())
{
    setObjectName(name);
    setWindowIcon(res::Icon(icon));
    // A dialog window, so that the window system keeps it above the main
    // window that owns it (X tells only dialogs their owner).
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setModal(false);
    caption_ = QStringLiteral("Equity Table");
    setWindowTitle(caption_);
    const QFont templateFont = DialogFont(QStringLiteral("Courier New"), 9);
    // The size is 599 by 300 dialog units, turned into pixels by the base units of a 9-point
    // Courier New font.
    resize(DluToPixels(599, 300, BaseUnitsOf(templateFont)));

    auto* ok = new QPushButton(QStringLiteral("Button3"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    ok->hide();
    connect(ok, &QPushButton::clicked, this, &EquityTableWindow::accept);

    grid_ = new QTableView(this);
    SetControlId(grid_, 1332);
    model_ = new EquityTableModel(this);
    // As a child of the window, the model is deleted with it.
    model_->setParent(this);
    grid_->setModel(model_);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(9);
    grid_->setFont(fixed);
    // The view never sorts by itself. Header clicks reorder rows through the window's permutation
    // instead.
    grid_->setSortingEnabled(false);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setWordWrap(false);
    grid_->verticalHeader()->hide();
    // Fixed row heights keep the grid from measuring rows it does not show.
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the grid font's height plus 4 pixels.
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 4);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setHighlightSections(false);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &EquityTableWindow::headerClicked);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);

    // Ctrl+C copies the selected block, where the grid alone would copy
    // its current cell.
    auto* copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works while any child of the window, such as the grid, has focus.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &EquityTableWindow::copySelection);
    addAction(copy);

    menu_ = new QMenu(this);
    // Each command's id is stored as the action's data, which contextMenuEvent reads to enable or
    // disable it.
    menu_->setObjectName(QStringLiteral("menu%1").arg(kEquityTableMenu));
    menu_->setTitle(QStringLiteral("FloatTradeView"));
    auto add = [this](int id, const QString& text, auto run) {
        QAction* a = menu_->addAction(text);
        a->setObjectName(QStringLiteral("cmd%1").arg(id));
        a->setData(id);
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    add(cmd::kEditCopy, QStringLiteral("&Copy Table"), [this] { copyTable(); });
    add(kCopyToCsv, QStringLiteral("Copy to CS&V"), [this] { copyToCsv(); });
    add(kCopyToHtml, QStringLiteral("Copy to HT&ML"), [this] { copyToHtml(); });
    menu_->addSeparator();
    add(kReportSaveToFile, QStringLiteral("&Save to File..."), [this] { saveToFile(); });
    add(kReportPrint, QStringLiteral("&Print..."), [this] { print(); });
    add(cmd::kHelp, QStringLiteral("&Help"), [this] { ShowWindowHelp(this); });

    // These metrics use lcid_ before any table is read. layoutForScreen sets them again with the
    // table's locale.
    report_.SetPageMetrics(kPageTop, kPageGap, kPageLeft, kPageWidth, kPageFont, kPageFont, {},
                           lcid_);
}

EquityTableWindow::~EquityTableWindow()
{
    // The caches are freed only while the document still exists and no run is working on it.
    if (AnalysisDocument* d = document(); d && !kind_->busy(d))
        kind_->freeCaches(d);
    // The grid asks its model while the dialog hides on destruction, by
    // which time this window's texts are gone.
    delete grid_;
    grid_ = nullptr;
    // With no rows left, cellText returns empty for any late request.
    rows_ = 0;
    // The rows' buffer goes back to the pool for the next table.
    RowStorage::Instance().keep(std::move(table_.rows));
}

AnalysisDocument* EquityTableWindow::document() const
{
    // doc_ is handed out only while docGuard_, set from the same document's QObject, still tests
    // true.
    return docGuard_ ? doc_ : nullptr;
}

const Report& EquityTableWindow::report() const
{
    ensureReport();
    return report_;
}

const std::vector<std::string>& EquityTableWindow::markup() const
{
    ensureReport();
    return markup_;
}

// Returns false before any table is read. Otherwise the markup and layout are made once per table;
// buildFrom clears reportMade_ for each new table.
bool EquityTableWindow::ensureReport() const
{
    if (!hasTable_)
        return false;
    if (!reportMade_) {
        EquityTableMarkup(table_, markup_);
        // These are the same 500-wide, 400-high measures that the analysis export uses.
        layoutForScreen(500, 400);
        reportMade_ = true;
    }
    return true;
}

void EquityTableWindow::layoutForScreen(int width, int height) const
{
    report_.SetPageMetrics(kPageTop, kPageGap, kPageLeft, kPageWidth, kPageFont, kPageFont, {},
                           lcid_);
    // The table's report is never painted: copy and save read only its
    // cells, and print lays it out again on the printer. Character counts
    // therefore measure well enough, and spare a font engine 16 cells a
    // trade.
    const CharacterCountMeasurer measurer;
    report_.Layout(markup_, height, width, measurer);
}

void EquityTableWindow::buildFrom(AnalysisDocument* doc)
{
    // A null or busy document leaves the shown table as it was.
    if (!doc || kind_->busy(doc))
        return;
    // The document must also be a QObject, since the guard that tracks its life is set from it.
    QObject* object = dynamic_cast<QObject*>(doc);
    if (!object)
        return;
    // Nothing reads the shown table before it is replaced below, so a
    // rebuild reads into its storage when none larger is kept (the kind
    // reads every document its windows are given).
    std::vector<EquityTableRow> storage = RowStorage::Instance().take();
    // When the current table's buffer is larger, the read reuses it, and the pooled buffer takes
    // its place in table_.
    if (storage.capacity() < table_.rows.capacity())
        storage.swap(table_.rows);
    EquityTableData table;
    // The read fails only when the document is not of this kind's type.
    if (!kind_->read(doc, table, std::move(storage)))
        return;
    doc_ = doc;
    docGuard_ = object;
    // The buffer left in table_ goes back to the pool before the new table moves in.
    RowStorage::Instance().keep(std::move(table_.rows));
    table_ = std::move(table);
    hasTable_ = true;
    lcid_ = table_.lcid;
    // A table of 100,000 trades takes longer to make into a report than to
    // read; the grid never needs it.
    reportMade_ = false;
    markup_.clear();
    report_.ClearLines();

    caption_ = QStringLiteral("Equity Table");
    const std::string title = doc->documentTitle();
    if (!title.empty())
        caption_ += QStringLiteral(": ") + ToQString(GetFileName(title));
    if (windowTitle() != caption_)
        setWindowTitle(caption_);

    rows_ = static_cast<int>(table_.rows.size());

    EquityTableSortState& s = state();
    // The sort state is shared by every window of the kind, so its permutation is kept only when
    // its length matches the new row count. If the trades go from 120 to 121, the order returns to
    // identity and the sort mark disappears.
    if (static_cast<int>(s.permutation.size()) != rows_) {
        s.permutation.resize(static_cast<size_t>(rows_));
        for (int i = 0; i < rows_; ++i)
            s.permutation[static_cast<size_t>(i)] = i;
        s.ascending = 1;
        s.sortColumn = -1;
    }

    headers_.clear();
    // Header texts are taken once per build, so the view's header requests cost no reads.
    for (int c = 0; c < columnCount_; ++c)
        headers_.push_back(kind_->header(table_, c));
    model_->reset();
    // The widths were made for a narrower face; a column is also wide
    // enough for its header and the texts of its first rows.
    const QFontMetrics fm(grid_->font());
    const QFontMetrics headerFm(grid_->horizontalHeader()->font());
    const std::vector<int>& widths = kind_->widths();
    // Each width is the largest of the scaled given width, the header text plus 24 and the widest
    // of the first 50 cells plus 12. A given width scaled to 90, a 70-pixel header (94) and an
    // 80-pixel widest cell (92) give 94.
    for (int c = 0; c < columnCount_ && c < static_cast<int>(widths.size()); ++c) {
        const int given = ScaleByDpi(this, widths[static_cast<size_t>(c)]);
        const int header = headerFm.horizontalAdvance(headerText(c)) + 24;
        int cell = 0;
        // Only the first 50 rows are measured, so this cost does not grow with the trade count.
        for (int r = 0; r < std::min(rows_, 50); ++r)
            cell = std::max(cell, fm.horizontalAdvance(cellText(r, c)) + 12);
        grid_->setColumnWidth(c, std::max({given, header, cell}));
    }
    showSortMark();
}

void EquityTableWindow::showSortMark()
{
    const EquityTableSortState& s = state();
    QHeaderView* header = grid_->horizontalHeader();
    // While no column is sorted (sortColumn -1) the header shows no mark.
    header->setSortIndicatorShown(s.sortColumn >= 0);
    if (s.sortColumn >= 0)
        header->setSortIndicator(s.sortColumn,
                                 s.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QString EquityTableWindow::headerText(int column) const
{
    return column >= 0 && column < static_cast<int>(headers_.size())
        ? headers_[static_cast<size_t>(column)]
        : QString();
}

bool EquityTableWindow::columnIsText(int column) const
{
    // Beyond the shared columns (0 to 14) both grids show only numbers.
    return column < 15 && EquityTableCellIsText(table_, column);
}

QString EquityTableWindow::cellText(int row, int column) const
{
    const EquityTableSortState& s = state();
    if (row < 0 || row >= rows_ || row >= static_cast<int>(s.permutation.size()) || column < 0 ||
        column >= columnCount_)
        return {};
    // p is the table row behind the shown row. A stale or out-of-range entry shows an empty cell.
    const int p = s.permutation[static_cast<size_t>(row)];
    if (p < 0 || p >= rows_)
        return {};
    return kind_->cell(table_, p, column);
}

void EquityTableWindow::headerClicked(int column)
{
    // The header moved its mark on the click already: a click that sorts
    // nothing puts it back where the rows' order is.
    AnalysisDocument* doc = document();
    if (!doc || kind_->busy(doc) || column < 0 || column >= columnCount_)
        return showSortMark();
    std::vector<double> keys;
    if (!kind_->sortKeys(doc, column, keys) || static_cast<int>(keys.size()) != rows_)
        return showSortMark();
    EquityTableSortState& s = state();
    // Clicking the sorted column again flips the direction; a new column always starts ascending.
    s.ascending = column == s.sortColumn ? !s.ascending : 1;
    s.sortColumn = column;
    // The keys come from the document as it is at the click, and their count must equal the shown
    // rows.
    s.permutation = SortedPermutation(keys, s.ascending != 0);
    // Rebuilding reads the table again and resets the model. The new permutation survives because
    // its length matches the row count, unless the document's trade count changed meanwhile.
    buildFrom(doc);
}

void EquityTableWindow::copyTable()
{
    if (ensureReport() && !report_.lines().empty())
        CopyReportsToClipboard({&report_});
}

// The first selected range, or the whole grid when nothing is selected,
// with the header row.
QString EquityTableWindow::selectionTable(QChar separator, bool html) const
{
    // Without a selection the whole grid is used. With no rows, bottom is -1 and only the header
    // line is written.
    int top = 0, bottom = rows_ - 1, left = 0, right = columnCount_ - 1;
    // Only the first range is used. copyFormatsEnabled turns off the CSV and HTML commands when
    // there are more.
    if (QItemSelectionModel* sel = grid_->selectionModel(); sel && !sel->selection().isEmpty()) {
        const QItemSelectionRange& r = sel->selection().first();
        top = r.top();
        bottom = r.bottom();
        left = r.left();
        right = r.right();
    }
    QString out;
    auto escape = [](QString t) { return t.toHtmlEscaped(); };
    // Only CSV quotes a cell; tab-separated text is read as it stands.
    const bool csv = separator == QLatin1Char(',');
    auto field = [csv](const QString& t) { return csv ? CsvCell(t) : t; };
    if (html)
        out += QStringLiteral("<table>\r\n<tr>");
    for (int c = left; c <= right; ++c) {
        if (html)
            out += QStringLiteral("<th>") + escape(headerText(c)) + QStringLiteral("</th>");
        else
            out += (c > left ? QString(separator) : QString()) + field(headerText(c));
    }
    // Every line, the header included, ends with CR LF.
    out += html ? QStringLiteral("</tr>\r\n") : QStringLiteral("\r\n");
    for (int r = top; r <= bottom; ++r) {
        if (html)
            out += QStringLiteral("<tr>");
        for (int c = left; c <= right; ++c) {
            const QString t = cellText(r, c);
            if (html)
                out += QStringLiteral("<td>") + escape(t) + QStringLiteral("</td>");
            else
                out += (c > left ? QString(separator) : QString()) + field(t);
        }
        out += html ? QStringLiteral("</tr>\r\n") : QStringLiteral("\r\n");
    }
    if (html)
        out += QStringLiteral("</table>\r\n");
    return out;
}

bool EquityTableWindow::copyFormatsEnabled() const
{
    QItemSelectionModel* sel = grid_->selectionModel();
    // True when there is no selection model or fewer than two ranges are selected.
    return !sel || sel->selection().size() < 2;
}

void EquityTableWindow::copyToCsv()
{
    if (!copyFormatsEnabled())
        return;
    const QString csv = selectionTable(QLatin1Char(','), false);
    CopyTableToClipboard(csv, csv, QString());
}

void EquityTableWindow::copySelection()
{
    // Ctrl+C does not check the number of ranges; with several it copies the first.
    if (!hasTable_)
        return;
    const QString csv = selectionTable(QLatin1Char(','), false);
    // CopyTableToClipboard receives three renderings of the same range: tab-separated text, CSV
    // and an HTML table.
    CopyTableToClipboard(selectionTable(QLatin1Char('\t'), false), csv,
                         selectionTable(QLatin1Char('\t'), true));
}

void EquityTableWindow::copyToHtml()
{
    if (!copyFormatsEnabled())
        return;
    CopyTableToClipboard(selectionTable(QLatin1Char('\t'), false), QString(),
                         selectionTable(QLatin1Char('\t'), true));
}

int EquityTableWindow::saveToFile()
{
    if (!ensureReport() || report_.lines().empty())
        return 0;
    // The dialog title is "Export " followed by the caption, for example "Export Equity Table: "
    // and the file name.
    return ExportReportsWithDialog(this, QStringLiteral("Export ") + caption_, {&report_});
}

bool EquityTableWindow::print()
{
    if (!ensureReport() || report_.lines().empty())
        return false;
    // The table prints with the fonts' other attributes only, as it shows.
    const bool printed = PrintReportWindow(this, caption_, {&report_}, {&markup_}, lcid_,
                                           QStringLiteral("KEQ"), QString());
    // Printing laid the report out for the printer, so it is laid out again here, 400 by 400.
    layoutForScreen(400, 400);
    return printed;
}

void EquityTableWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // A built table always makes a report with lines.
    const bool lines = hasTable_;
    const bool formats = copyFormatsEnabled();
    for (QAction* a : menu_->actions()) {
        const int id = a->data().toInt();
        // Actions are matched by the id in their data. Help and the separator are never disabled.
        if (id == kCopyToCsv || id == kCopyToHtml)
            a->setEnabled(formats);
        else if (id == cmd::kEditCopy || id == kReportSaveToFile || id == kReportPrint)
            a->setEnabled(lines);
    }
    menu_->popup(event->globalPos());
}

// ---- market system ----

namespace {

// One unscaled width per grid column: 16 for the market-system grid and 17 for the portfolio grid,
// matching the kinds' column counts.
const std::vector<int> kTradeViewWidths = {40, 45, 50, 140, 70, 140, 70, 60,
                                           60, 70, 70, 60,  80, 80,  80, 100};
const std::vector<int> kPortTradeViewWidths = {40, 45, 50, 100, 140, 70, 140, 70, 60,
                                               60, 90, 70, 60,  80,  80, 80,  100};

double At(const std::vector<double>& series, int32_t i)
{
    // Indexes outside the series read as 0.
    return i >= 0 && i < static_cast<int32_t>(series.size()) ? series[i] : 0.0;
}

const Trade* StoredTrade(const Sequence& seq, int64_t k)
{
    // Null when k is negative, beyond the sequence's trade count, or beyond the trades actually
    // stored.
    if (k < 0 || k >= seq.tradeCount || k >= static_cast<int64_t>(seq.trades.size()))
        return nullptr;
    return &seq.trades[static_cast<size_t>(k)];
}

struct TradeResult {
    double profit = 0, risk = 0, profitPerUnit = 0, riskPerUnit = 0;
    // The not-available flags start at 1. A result never computed, such as a portfolio trade with
    // no member, therefore sorts as 0.
    int32_t units = 0, profitNA = 1, riskNA = 1, unitsNA = 1, fromPrices = 0, riskFromPrices = 0;
};

TradeResult ResultOf(MarketSystem& ms, int32_t q, double equity)
{
    TradeResult r;
    ms.ComputeTradeResult(q, equity, r.profit, r.risk, r.units, r.profitPerUnit, r.riskPerUnit,
                          r.profitNA, r.riskNA, r.unitsNA, r.fromPrices, r.riskFromPrices);
    return r;
}

// Keys of the columns that describe the trade itself (symbol, type, dates,
// prices, profit and risk per unit, costs), shared by both windows.
bool TradeKey(const Trade* trade, const Trade* slot, int column, double& key)
{
    // trade is the trade at the order position and supplies symbol, type and prices. slot is the
    // trade stored at firstIndex plus that position and supplies the dates. Columns not listed
    // return false, so callers fall through to their own keys.
    switch (column) {
        case 1:
            key = trade ? SymbolSortKey(trade->symbol) : 0;
            return true;
        case 2:
            key = trade ? trade->tradeType : 0;
            return true;
        case 3:
            key = slot ? slot->entryDate.value() : 0;
            return true;
        case 4:
            // Prices are scaled by the trade's currency conversion. A missing price sorts as 0.
            key = trade && trade->hasEntryPrice ? trade->currencyConv * trade->entryPrice : 0;
            return true;
        case 6:
            key = trade && trade->hasExitPrice ? trade->currencyConv * trade->exitPrice : 0;
            return true;
        default:
            return false;
    }
}

double PerUnitKey(const TradeResult& r, const Trade* trade, double perLot, bool risk)
{
    // A regular trade, or a missing one, uses the per-unit value times perLot; other trade types
    // use the whole amount. Risk sorts by absolute value, so a risk per unit of -2.5 with a lot of
    // 100 gives 250.
    const bool regular = trade == nullptr || trade->tradeType == TradeRegular;
    if (risk)
        return r.riskNA ? 0.0 : std::fabs(regular ? r.riskPerUnit * perLot : r.risk);
    return r.profitNA ? 0.0 : regular ? r.profitPerUnit * perLot : r.profit;
}

EquityTableSortState& TradeViewState()
{
    // A function-local static, so one sort state serves every market-system window and outlives
    // each of them.
    static EquityTableSortState state;
    return state;
}

EquityTableSortState& PortTradeViewState()
{
    static EquityTableSortState state;
    return state;
}

} // namespace

// ---- sort keys ----

namespace {

void SortKeys(MarketSystem& ms, int column, std::vector<double>& keys)
{
    const Sequence& seq = ms.sequence;
    const Analysis& a = ms.analysis;
    // A negative order length counts as no rows.
    const int32_t n = std::max(seq.orderLength, 0);
    const int32_t points = ms.pointCount;
    // perLot is the lot size only when lots are rounded, and 1 otherwise.
    const double perLot = a.roundLots != 0 ? a.lotSize : 1.0;
    // Column 9 sorts as 0 for every trade under these two methods.
    const bool noParameter = a.psMethod == kPSNone || a.psMethod == kPSMaxPossible;
    keys.assign(static_cast<size_t>(n), 0.0);
    for (int32_t p = 0; p < n; ++p) {
        const Trade* trade = StoredTrade(seq, seq.GetOrderAt(p));
        const Trade* slot = StoredTrade(seq, static_cast<int64_t>(seq.firstIndex) + p);
        double& key = keys[static_cast<size_t>(p)];
        // Column 5 is the exit date of the slot trade.
        if (column == 5) {
            key = slot ? slot->exitDate.value() : 0;
            continue;
        }
        if (column == 6) {
            TradeKey(trade, slot, 6, key);
            continue;
        }
        if (TradeKey(trade, slot, column, key))
            continue;
        // The equity point after the trade exists only when p + 1 is below the point count;
        // drawdown and equity use it.
        const bool point = p + 1 < points;
        switch (column) {
            case 0:
                key = p + 1;
                break;
            case 7:
            case 8:
            case 11: {
                // The result uses the equity before the trade, or 0 past the last point.
                const TradeResult r = ResultOf(ms, p, p < points ? ms.GetEquityAt(p) : 0.0);
                if (column == 11) {
                    const bool regular = trade == nullptr || trade->tradeType == TradeRegular;
                    // Costs sort as the absolute sum of commission and slippage, and only for
                    // regular trades with an available profit.
                    key = r.profitNA || !regular
                        ? 0.0
                        : std::fabs(At(ms.tradeCommissions, p) + At(ms.tradeSlippages, p));
                } else {
                    key = PerUnitKey(r, trade, perLot, column == 8);
                }
                break;
            }
            case 9:
                key = noParameter ? 0.0 : At(ms.tradePSParameters, p);
                // The method's no-parameter marker sorts as 0.
                if (key == kOptimNoParameter)
                    key = 0;
                break;
            case 10: {
                int32_t size = p <= points ? ms.GetUnitsAt(p) : 0;
                // With rounded lots the units count in lots: 500 units with a lot size of 100 sort
                // as 5.
                if (a.roundLots != 0 && a.lotSize > 0)
                    size /= a.lotSize;
                key = size;
                break;
            }
            case 12:
                key = p <= points ? At(ms.tradeNetProfits, p) : 0.0;
                break;
            case 13:
                key = At(ms.tradeMargins, p);
                break;
            case 14:
                key = point ? ms.GetDrawdown(p + 1) : 0.0;
                break;
            case 15:
                key = point ? ms.GetEquityAt(p + 1) : 0.0;
                break;
            default:
                break;
        }
    }
}

void SortKeys(Portfolio& portfolio, int column, std::vector<double>& keys)
{
    MarketSystem& combined = portfolio.combined;
    const int32_t n = std::max(combined.sequence.orderLength, 0);
    const int32_t points = combined.pointCount;
    keys.assign(static_cast<size_t>(n), 0.0);
    // An out-of-range position reads as -1, which leaves the member null and the trade unread.
    auto intAt = [](const std::vector<int32_t>& v, int32_t i) {
        return i >= 0 && i < static_cast<int32_t>(v.size()) ? v[static_cast<size_t>(i)] : -1;
    };
    for (int32_t p = 0; p < n; ++p) {
        double& key = keys[static_cast<size_t>(p)];
        // These two lists map a combined position to its member and to the position in that
        // member's order.
        const int32_t m = intAt(portfolio.memberOfTrade, p);
        const int32_t q = intAt(portfolio.positionInMember, p);
        MarketSystem* member = m >= 0 && m < static_cast<int32_t>(portfolio.members.size())
            ? &portfolio.members[static_cast<size_t>(m)]
            : nullptr;
        const bool inMember = member && q >= 0 && q < member->sequence.orderLength;
        const Trade* trade =
            inMember ? StoredTrade(member->sequence, member->sequence.GetOrderAt(q)) : nullptr;
        const Trade* slot = inMember
            ? StoredTrade(member->sequence, static_cast<int64_t>(member->sequence.firstIndex) + q)
            : nullptr;
        const bool point = p + 1 < points;
        // Grid columns 1-2 and 4-7 describe the trade as the market-system
        // window's 1-2 and 3-6 do.
        if (column == 1 || column == 2 || column == 4 || column == 5 || column == 7) {
            // Portfolio columns 4, 5 and 7 shift down by one to the market-system columns 3, 4 and
            // 6; for example, column 7 sorts by exit price.
            TradeKey(trade, slot, column <= 2 ? column : column - 1, key);
            continue;
        }
        switch (column) {
            case 0:
                key = p + 1;
                break;
            case 3:
                // The member is numbered from 1; a trade with no member sorts as 0.
                key = m + 1;
                break;
            case 6: {
                // The exit date comes from the combined system's equity point after the trade.
                key = point ? combined.GetTradeDate(p + 1).value() : 0.0;
                break;
            }
            case 8:
            case 9:
            case 12: {
                TradeResult r;
                if (inMember)
                    r = ResultOf(*member, q, p < points ? combined.GetEquityAt(p) : 0.0);
                const double perLot =
                    member && member->analysis.roundLots != 0 ? member->analysis.lotSize : 1.0;
                if (column == 12) {
                    const bool regular = trade == nullptr || trade->tradeType == TradeRegular;
                    key = r.profitNA || !regular ? 0.0
                                                 : std::fabs(At(combined.tradeCommissions, p) +
                                                             At(combined.tradeSlippages, p));
                } else {
                    key = PerUnitKey(r, trade, perLot, column == 9);
                }
                break;
            }
            case 10: {
                // The method of the member's included settings, or 0 when IncludedMemberSettings
                // finds none.
                const MSSettings* s = IncludedMemberSettings(portfolio, m);
                key = s != nullptr ? s->method : 0;
                break;
            }
            case 11:
                key = p <= points ? combined.GetUnitsAt(p) : 0;
                break;
            case 13:
                key = p <= points ? At(combined.tradeNetProfits, p) : 0.0;
                break;
            case 14:
                key = At(combined.tradeMargins, p);
                break;
            case 15:
                key = point ? combined.GetDrawdown(p + 1) : 0.0;
                break;
            case 16:
                key = point ? combined.GetEquityAt(p + 1) : 0.0;
                break;
            default:
                break;
        }
    }
}

// ---- the two kinds ----

// The grid's first column numbers the trade positions, padded to 6.
QString PositionText(int position)
{
    // Position 41 shows as "    42", right-aligned in six characters.
    return QString::asprintf("%6d", position + 1);
}

// What the windows read of the run of each document kind.
MarketSystem& RunOf(MarketSystemDocument& doc)
{
    return doc.system();
}

Portfolio& RunOf(PortfolioDocument& doc)
{
    return doc.portfolioObject();
}

EquityTableData ReadTable(MarketSystem& ms, std::vector<EquityTableRow> storage)
{
    // The table is read with the current date.
    return ReadEquityTable(ms, OleDate::now(), std::move(storage));
}

EquityTableData ReadTable(Portfolio& portfolio, std::vector<EquityTableRow> storage)
{
    return ReadPortfolioEquityTable(portfolio, OleDate::now(), std::move(storage));
}

bool Busy(const MarketSystem& ms)
{
    return ms.busy.load() != 0;
}

bool Busy(const Portfolio& portfolio)
{
    // A portfolio is busy while its combined system is.
    return Busy(portfolio.combined);
}

void FreeCaches(MarketSystem& ms)
{
    ms.FreeTradeCache();
}

void FreeCaches(Portfolio& portfolio)
{
    // Only the members' caches are freed, not the combined system's.
    for (MarketSystem& member : portfolio.members)
        FreeCaches(member);
}

// The kind's parts that need its document, given one of the kind.
template <class Doc>
class DocumentTableKind : public EquityTableKind {
public:
    // Each call first casts to the kind's document type. A document of another type makes read and
    // sortKeys return false with table or keys untouched, makes busy false and freeCaches do
    // nothing.
    bool read(AnalysisDocument* doc, EquityTableData& table,
              std::vector<EquityTableRow> storage) const final
    {
        auto* d = dynamic_cast<Doc*>(doc);
        if (d)
            table = ReadTable(RunOf(*d), std::move(storage));
        return d != nullptr;
    }
    bool sortKeys(AnalysisDocument* doc, int column, std::vector<double>& keys) const final
    {
        auto* d = dynamic_cast<Doc*>(doc);
        if (d)
            SortKeys(RunOf(*d), column, keys);
        return d != nullptr;
    }
    bool busy(AnalysisDocument* doc) const final
    {
        auto* d = dynamic_cast<Doc*>(doc);
        return d && Busy(RunOf(*d));
    }
    void freeCaches(AnalysisDocument* doc) const final
    {
        if (auto* d = dynamic_cast<Doc*>(doc))
            FreeCaches(RunOf(*d));
    }
};

class SystemTableKind : public DocumentTableKind<MarketSystemDocument> {
public:
    int columnCount() const override { return 16; }
    const std::vector<int>& widths() const override { return kTradeViewWidths; }
    QString cell(const EquityTableData& table, int position, int column) const override
    {
        // position is the table row, not the shown row, so after sorting the first column still
        // gives each trade's place in the table.
        return column == 0 ? PositionText(position)
                           : Trimmed(EquityGridCell(table, position, column));
    }
    QString header(const EquityTableData& table, int column) const override
    {
        return HeaderCell(table, column);
    }
    EquityTableSortState& state() const override { return TradeViewState(); }
};

// The report's table has the drawdown and its percentage in two columns;
// the grid shows them in one, as the market-system grid does: the amount
// without decimals, the percent to 3 significant digits.
class PortfolioTableKind : public DocumentTableKind<PortfolioDocument> {
public:
    int columnCount() const override { return 17; }
    const std::vector<int>& widths() const override { return kPortTradeViewWidths; }
    QString cell(const EquityTableData& table, int position, int column) const override
    {
        if (column == 0)
            return PositionText(position);
        // Column 15 joins the report's drawdown and percent columns into one. Later grid columns
        // read one report column further on, so grid column 16 shows report column 17.
        if (column == 15) {
            const EquityTableRow& row = table.rows[static_cast<size_t>(position)];
            return Trimmed(DrawdownWithPercentText(row.drawdown, row.drawdownPercent, table.lcid));
        }
        return Trimmed(EquityTableCell(table, position, column < 15 ? column : column + 1));
    }
    QString header(const EquityTableData& table, int column) const override
    {
        // Headers shift in the same way: up to column 15 they match, and grid column 16 takes
        // header 17.
        return HeaderCell(table, column <= 15 ? column : column + 1);
    }
    EquityTableSortState& state() const override { return PortTradeViewState(); }
};

} // namespace

TradeViewDialog::TradeViewDialog(QWidget* parent)
    : EquityTableWindow(std::make_unique<SystemTableKind>(), QStringLiteral("TradeViewDialog"),
                        res::kMarketSystemIcon, parent)
{
}

void TradeViewDialog::BuildTable(MarketSystemDocument* doc)
{
    // A null or busy document leaves the window's current table.
    buildFrom(doc);
}

PortTradeViewDlg::PortTradeViewDlg(QWidget* parent)
    : EquityTableWindow(std::make_unique<PortfolioTableKind>(), QStringLiteral("PortTradeViewDlg"),
                        res::kPortfolioIcon, parent)
{
}

void PortTradeViewDlg::BuildTable(PortfolioDocument* doc)
{
    buildFrom(doc);
}

} // namespace keq::ui
