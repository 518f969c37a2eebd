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
// worker is rewriting. A cell request never changes
// which window is active. Header clicks are ignored while the document
// calculates. The row permutation and sort state belong to the window
// kind, so they survive closing and reopening the window and a rebuild
// with an unchanged trade count.
#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <string>
#include <vector>

#include "platform/locale_info.h"
#include "reports/report.h"
#include "reports/trade_tables_report.h"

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

class EquityTableWindow : public QDialog {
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
    const EquityTableSortState& sortState() const { return state(); }

    // Sorts by `column` (a second click on it flips the direction); nothing
    // while the document calculates or is gone.
    void headerClicked(int column);

    void copyTable();
    void copyToCsv();
    void copyToHtml();
    bool copyFormatsEnabled() const;
    int saveToFile();
    bool print();

signals:
    void closeRequested(int code);

public slots:
    void accept() override;
    void reject() override;

protected:
    EquityTableWindow(int columnCount, std::vector<int> widths, QWidget* parent);
    void buildFrom(AnalysisDocument* doc);

    // The kind's parts: the table of `doc` (false when it is not of the
    // window's kind), the grid cell and header from the table, the sort
    // keys, and whether the document calculates.
    virtual bool readTable(AnalysisDocument* doc, EquityTableData& table) = 0;
    virtual QString cellOf(const EquityTableData& table, int position, int column) const = 0;
    virtual QString headerOf(const EquityTableData& table, int column) const = 0;
    virtual bool sortKeys(AnalysisDocument* doc, int column, std::vector<double>& keys) = 0;
    virtual bool busy(AnalysisDocument* doc) const = 0;
    virtual void freeCaches(AnalysisDocument* doc) = 0;
    virtual EquityTableSortState& state() const = 0;
    AnalysisDocument* document() const;

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutForScreen(int width, int height) const;
    // Makes the report of the built table unless it is made; false without
    // a table.
    bool ensureReport() const;
    QString selectionTable(QChar separator, bool html) const;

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
    std::vector<int> widths_;
    std::vector<QString> headers_;
    int rows_ = 0;
    AnalysisDocument* doc_ = nullptr;
    QPointer<QObject> docGuard_;
};

class TradeViewDialog : public EquityTableWindow {
    Q_OBJECT
public:
    explicit TradeViewDialog(QWidget* parent = nullptr);
    ~TradeViewDialog() override;
    void BuildTable(MarketSystemDocument* doc);

protected:
    bool readTable(AnalysisDocument* doc, EquityTableData& table) override;
    QString cellOf(const EquityTableData& table, int position, int column) const override;
    QString headerOf(const EquityTableData& table, int column) const override;
    bool sortKeys(AnalysisDocument* doc, int column, std::vector<double>& keys) override;
    bool busy(AnalysisDocument* doc) const override;
    void freeCaches(AnalysisDocument* doc) override;
    EquityTableSortState& state() const override;
};

class PortTradeViewDlg : public EquityTableWindow {
    Q_OBJECT
public:
    explicit PortTradeViewDlg(QWidget* parent = nullptr);
    ~PortTradeViewDlg() override;
    void BuildTable(PortfolioDocument* doc);

protected:
    bool readTable(AnalysisDocument* doc, EquityTableData& table) override;
    QString cellOf(const EquityTableData& table, int position, int column) const override;
    QString headerOf(const EquityTableData& table, int column) const override;
    bool sortKeys(AnalysisDocument* doc, int column, std::vector<double>& keys) override;
    bool busy(AnalysisDocument* doc) const override;
    void freeCaches(AnalysisDocument* doc) override;
    EquityTableSortState& state() const override;
};

// The sort key of a symbol: its first three characters, lower-cased, weigh
// 729, 27 and 1; a letter counts its place in the alphabet, anything else 0.
int ColumnLettersToNumber(const std::string& symbol);

// The permutation that sorts `keys` (stable: equal keys keep trade order in
// both directions; a NaN key counts as 0).
std::vector<int32_t> SortedPermutation(const std::vector<double>& keys, bool ascending);

} // namespace keq::ui
