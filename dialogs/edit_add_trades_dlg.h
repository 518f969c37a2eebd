#pragma once
// "Edit/Add Trades": the modal trade editor. A grid over a working copy of
// the market system's trades; nothing reaches the system before OK, which
// writes the working list back.
#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/tools/core/trade_working_list.h"

class QTableView;
class QPushButton;

namespace keq::ui {

class MarketSystemDocument;

// The grid's model: one row per working trade, the cells as the editor
// shows them; only the visible cells are ever formatted.
class EditAddTradesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit EditAddTradesModel(tools::TradeWorkingList& list, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void reload();

private:
    tools::TradeWorkingList& list_;
};

// Save to File and Print of the editor's table go to the report renderer,
// which registers here; without it those two entries stay disabled.
// action: 0 save to file, 1 print.
using TradeTableReportHandler =
    std::function<void(QWidget* parent, const QString& title,
                       const std::vector<std::vector<std::string>>& rows, int action)>;
void SetTradeTableReportHandler(TradeTableReportHandler handler);

class EditAddTradesDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kAddTrade = 1005,
        kCopyTrades = 1446,
        kInsertTrades = 1007,
        kDelete = 1006,
        kSetDateRange = 1475,
        kOk = 1,
        kCancel = 2,
        kGrid = 1336,
    };
    enum MenuCommand : int {
        kCmdAddTrade = 32921,
        kCmdCopyTrades = 32907,
        kCmdInsertTrades = 32909,
        kCmdDelete = 32910,
        kCmdCopyTable = 32912,
        kCmdCopyCsv = 32914,
        kCmdCopyHtml = 32916,
        kCmdSaveToFile = 200,
        kCmdPrint = 274,
        kCmdHelp = 57670,
    };
    static constexpr int kWidthDlu = 715;
    static constexpr int kHeightDlu = 215;
    static constexpr const char* kCaption = "Edit/Add Trades";

    EditAddTradesDlg(MarketSystemDocument& doc, QWidget* parent = nullptr);
    ~EditAddTradesDlg() override;

    tools::TradeWorkingList& workingList() { return list_; }
    QTableView* grid() const { return grid_; }
    int copiedCount() const { return static_cast<int>(copied_.size()); }

    // The handlers, public so the context menu and tests share them.
    void addTrade();
    void copyTrades();
    void insertTrades();
    void deleteSelection();
    void setDateRange();
    void copyTable();
    void copyGrid(bool html);
    // The context menu's entries with their enabled states.
    QMenu* buildContextMenu();

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int selectedRow() const;
    std::vector<tools::RowRange> selectedRanges() const;
    void refreshGrid();
    void selectRows(int first, int last);

    MarketSystemDocument& doc_;
    tools::TradeWorkingList list_;
    std::vector<Trade> copied_;
    tools::DateRangeChoice dateChoice_;
    EditAddTradesModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QString title_;
};

// Command "Edit/Add...": runs the editor modally on the document; after OK
// the document holds the edits, is modified and its views recalculate.
void RunEditAddTradesDialog(MarketSystemDocument& doc, QWidget* parent);

} // namespace keq::ui
