#pragma once
// The main window: menus for no document, a market system or a portfolio;
// the main toolbar; the status bar; the "Performance Summary" pane; the
// refresh from the active document; the orderly close of the program.
#include <QPointer>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "framework/mdi_main_window.h"

class QMenu;
class QToolBar;
class QToolButton;
class QWidgetAction;

namespace keq::ui {
class LockKeyPanes;
class PortResultsDialog;
class ToolbarCustomizeDlg;
class PortTradeViewDlg;
class SimResultsDialog;
class TradeViewDialog;
} // namespace keq::ui

namespace keq::app {

class ChartToolbar;
class KEQDoc;
class PortDoc;
class SummaryPane;

class MainFrame : public ui::MdiMainWindow {
    Q_OBJECT
public:
    MainFrame(ui::ActionManager* actions, ui::RecentFiles* recent, ui::DocManager* docs,
              QWidget* parent = nullptr);
    ~MainFrame() override;

    // The running program's main window (nullptr before it exists).
    static MainFrame* instance();
    // A context menu is a window of its own, so the prompts of its items do
    // not reach the main window by themselves: this shows the prompt of the
    // item under the mouse in the status bar while `menu` is open.
    static void ShowMenuPrompts(QMenu* menu);

    int startHelp = 0;
    // One-shot: the next activation of a document window skips the refresh
    // from its document. Set while the chart toolbar's range is edited and
    // not yet applied (the refresh would overwrite the edit) and while the
    // trade editor is open (its Cancel changed nothing to refresh).
    bool rangeEdited = false;
    QToolBar* mainToolbar() const { return mainToolbar_; }
    SummaryPane* summaryPane() const { return summaryPane_; }
    ChartToolbar* chartToolbar() const { return chartToolbar_; }
    ui::LockKeyPanes* lockKeyPanes() const { return lockKeys_; }

    // The buttons of the main and chart toolbars by item id (0: separator),
    // as arranged by Customize (32900) and kept in the settings.
    const std::vector<int>& mainToolbarItems() const { return mainItems_; }
    const std::vector<int>& chartToolbarItems() const { return chartItems_; }
    // Puts the items on the two toolbars; ids that stand for nothing, and
    // a control's second place, are dropped.
    void arrangeToolbars(std::vector<int> mainItems, std::vector<int> chartItems);
    void onViewCustomize();
    // The Customize dialog on the current arrangement (not yet shown).
    std::unique_ptr<ui::ToolbarCustomizeDlg> makeCustomizeDialog();
    // Quick customisation from the button at a toolbar's end (bar 0 main,
    // 1 chart): one of the toolbar's first buttons taken off or put back
    // at its first place, or the whole toolbar reset; kept at once.
    void setToolbarItem(int bar, int id, bool on);
    void resetToolbar(int bar);
    // The button at the end of a toolbar (bar 0 main, 1 chart) and of the
    // menu bar (2).
    QToolButton* customizeButton(int bar) const { return customizeButtons_[bar]; }

    // The refresh from the active document, queued (kMsgActiveDocumentChanged).
    Q_INVOKABLE void onActiveDocumentChanged();
    // Every document repaints in the current theme without recalculating.
    void redrawAllDocuments();

    // Saves the open documents and the window layout; restores them.
    void saveWorkspace();
    // Reopens the documents of the last exit through `openDocument`, the
    // application's own way of opening one (which tells of a file gone),
    // and arranges their groups as they stood; true when a saved state was
    // found (even one without documents).
    bool restoreWorkspace(const std::function<ui::Document*(const QString&)>& openDocument);
    void restoreLayout();

    // The close of the program (also the Exit command): refuses while any
    // document calculates, then saves the workspace and asks each modified
    // document. True when every document closed.
    bool closeAllDocuments();

    // The result windows (nullptr while closed).
    ui::TradeViewDialog* tradeView() const;
    ui::PortTradeViewDlg* portTradeView() const;
    ui::SimResultsDialog* simResults() const;
    ui::PortResultsDialog* portResults() const;
    // A result window's close notice (kMsgTradeViewClosed ..
    // kMsgPortResultsClosed): the window is destroyed.
    void onResultWindowClosed(int message);
    // The equity table and results window of one document kind close (the
    // last window of that kind is closing).
    void closeResultWindows(bool portfolio);

signals:
    // The refresh decided that the summary pane and/or the equity table of
    // a document must be rebuilt (the pane and the tables listen).
    void marketSystemRefresh(KEQDoc* doc, bool rebuildSummary, bool rebuildTable);
    void portfolioRefresh(PortDoc* doc, bool rebuildSummary, bool rebuildTable);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The toolbars' context menu ends with Customize.
    QMenu* createPopupMenu() override;

private:
    void createBars();
    void registerCommands();
    void forwardToolbar(int toolbarId, int marketSystemId, int portfolioId);
    void showHelpTopic(const QString& topic);
    bool isToolbarItem(int id) const;
    void saveToolbarItems();
    void restoreToolbarItems();
    QToolButton* makeCustomizeButton(int bar);
    void fillQuickCustomizeMenu(QMenu* menu, int bar);
    // Puts the arrangement on the bars, keeps it and updates the commands.
    void applyToolbarItems(std::vector<int> mainItems, std::vector<int> chartItems);
    // Commands 145, 260, 159 and 273, the rebuilds on refresh, and the
    // summary pane's full-results hooks.
    void registerResultWindows();
    template <class Window>
    void RegisterResultWindow(int command, int closedMessage, QPointer<Window>& window,
                              std::function<bool()> ready,
                              std::type_identity_t<std::function<void(Window&)>> open);
    void closeResultWindowsWithoutDocuments();
    void repaintResultWindows();

    ui::DocManager* docs_;
    QToolBar* mainToolbar_ = nullptr;
    SummaryPane* summaryPane_ = nullptr;
    ChartToolbar* chartToolbar_ = nullptr;
    ui::LockKeyPanes* lockKeys_ = nullptr;
    std::vector<int> mainItems_;
    std::vector<int> chartItems_;
    QToolButton* customizeButtons_[3] = {};
    QWidgetAction* customizeEnds_[2] = {};
    QPointer<KEQDoc> lastMarketDoc_;
    QPointer<PortDoc> lastPortDoc_;
    QPointer<ui::TradeViewDialog> tradeView_;
    QPointer<ui::PortTradeViewDlg> portTradeView_;
    QPointer<ui::SimResultsDialog> simResults_;
    QPointer<ui::PortResultsDialog> portResults_;
    bool lastWasMarketSystem_ = true;
};

} // namespace keq::app
