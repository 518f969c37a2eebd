#pragma once
// The "Equity Table" windows: the trade-by-trade table of the active
// market-system document (TradeViewDialog, 16 columns) or portfolio
// document (PortTradeViewDlg, 17 columns) in a virtual grid, sorted by a
// header click, with the same table as a report for Copy Table, Save and
// Print (in trade order).
//
// The grid reads only the table read from the run when it was built, and
// formats a cell only when it shows it: a cell asked for while the market
// system calculates, or after its document closed, gets the last built
// text (blank beyond the table), never a value read from engine arrays a
// worker is rewriting. A cell request never changes which window is
// active. Header clicks are ignored while the document calculates. The row permutation and sort state belong to the window
// kind, so they survive closing and reopening the window and a rebuild
// with an unchanged trade count.
#include <QAbstractTableModel>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/locale_info.h"
#include "reports/report.h"
#include "reports/trade_tables_report.h"
#include "reports/ui/modeless_report_dialog.h"

class QMenu;
class QTableView;

namespace keq {
class MarketSystem;
class Portfolio;
} // namespace keq

namespace keq::ui {

class AnalysisDocument;
class MarketSystemDocument;
class PortfolioDocument;
class EquityTableWindow;

struct EquityTableSortState {
    std::vector<int32_t> permutation; // grid row -> trade position
    int ascending = 1;
    int sortColumn = -1;
};

// What a window kind knows of its documents: the table of `doc` (false
// when it is not of the kind), the grid cell and header from the table,
// the sort keys, whether the document calculates, its trade caches, and
// the sort state the kind's windows share.
class EquityTableKind {
public:
    virtual ~EquityTableKind() = default;
    virtual int columnCount() const = 0;
    virtual const std::vector<int>& widths() const = 0;
    virtual bool read(AnalysisDocument* doc, EquityTableData& table,
                      std::vector<EquityTableRow> storage) const = 0;
    virtual QString cell(const EquityTableData& table, int position, int column) const = 0;
    virtual QString header(const EquityTableData& table, int column) const = 0;
    virtual bool sortKeys(AnalysisDocument* doc, int column, std::vector<double>& keys) const = 0;
    virtual bool busy(AnalysisDocument* doc) const = 0;
    virtual void freeCaches(AnalysisDocument* doc) const = 0;
    virtual EquityTableSortState& state() const = 0;
};

class EquityTableModel : public QAbstractTableModel {
public:
    explicit EquityTableModel(EquityTableWindow* owner) : owner_(owner) { }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reset();

private:
    EquityTableWindow* owner_;
};

class EquityTableWindow : public ModelessReportDialog {
    Q_OBJECT
public:
    ~EquityTableWindow() override;

    QTableView* grid() const { return grid_; }
    QMenu* contextMenu() const { return menu_; }
    QString caption() const { return caption_; }
    // The table as a report, made when first asked for.
    const Report& report() const;
    const std::vector<std::string>& markup() const;
    bool hasDocument() const { return !docGuard_.isNull(); }

    int rows() const { return rows_; }
    int columns() const { return static_cast<int>(headers_.size()); }
    QString headerText(int column) const;
    // The text of grid cell (row, column); "" outside the built table.
    QString cellText(int row, int column) const;
    // The column shows words or dates (left-aligned), not numbers.
    bool columnIsText(int column) const;
    const EquityTableSortState& sortState() const { return state(); }

    // Sorts by `column` (a second click on it flips the direction); nothing
    // while the document calculates or is gone.
    void headerClicked(int column);
    // The header's sort mark as the rows stand sorted.
    void showSortMark();

    void copyTable();
    void copyToCsv();
    void copyToHtml();
    bool copyFormatsEnabled() const;
    int saveToFile();
    bool print();

protected:
    EquityTableWindow(std::unique_ptr<const EquityTableKind> kind, const QString& name, int icon,
                      QWidget* parent);
    void buildFrom(AnalysisDocument* doc);
    AnalysisDocument* document() const;
    EquityTableSortState& state() const { return kind_->state(); }

    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutForScreen(int width, int height) const;
    // Makes the report of the built table unless it is made; false without
    // a table.
    bool ensureReport() const;
    QString selectionTable(QChar separator, bool html) const;
    // The selected block (the whole grid when nothing is selected) as text,
    // CSV and HTML, with the column titles: Ctrl+C.
    void copySelection();

    std::unique_ptr<const EquityTableKind> kind_;
    QTableView* grid_ = nullptr;
    EquityTableModel* model_ = nullptr;
    QMenu* menu_ = nullptr;
    QString caption_;
    // The grid formats its cells from the table when it shows them; the
    // report is made from the same table only for copy, save and print.
    EquityTableData table_;
    bool hasTable_ = false;
    mutable bool reportMade_ = false;
    mutable std::vector<std::string> markup_;
    mutable Report report_;
    Lcid lcid_ = kLcidEnglishUS;
    int columnCount_;
    std::vector<QString> headers_;
    int rows_ = 0;
    AnalysisDocument* doc_ = nullptr;
    QPointer<QObject> docGuard_;
};

class TradeViewDialog : public EquityTableWindow {
    Q_OBJECT
public:
    explicit TradeViewDialog(QWidget* parent = nullptr);
    void BuildTable(MarketSystemDocument* doc);
};

class PortTradeViewDlg : public EquityTableWindow {
    Q_OBJECT
public:
    explicit PortTradeViewDlg(QWidget* parent = nullptr);
    void BuildTable(PortfolioDocument* doc);
};

// Makes, on a thread of its own, storage for the rows of an equity table of
// `rows` positions, for the next table a window builds. Memory the process
// has not used before costs the system a fault per page on its first touch,
// which made the first table of a process take many times as long to open
// as the next ones; a window's storage is kept for the next table when it
// closes or rebuilds. Returns at once.
void PrepareEquityTableStorage(int rows);
// How many rows the storage kept for the next table holds (for tests).
size_t PreparedEquityTableRows();

// The permutation that sorts `keys` (stable: equal keys keep trade order in
// both directions; a NaN key counts as 0).
std::vector<int32_t> SortedPermutation(const std::vector<double>& keys, bool ascending);

} // namespace keq::ui
