#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWhatsThis>
#include <QWidgetAction>
#include <algorithm>
#include <set>

#include "app/chart_toolbar.h"
#include "app/document_views.h"
#include "app/help_topics.h"
#include "app/keq_doc.h"
#include "app/menus.h"
#include "app/port_doc.h"
#include "app/summary_pane.h"
#include "framework/child_frame.h"
#include "framework/doc_template.h"
#include "framework/help_window.h"
#include "framework/lock_key_panes.h"
#include "framework/message_box_qt.h"
#include "framework/posted_messages.h"
#include "framework/settings.h"
#include "framework/tab_groups.h"
#include "framework/themes.h"
#include "framework/toolbar_arrangement.h"
#include "framework/toolbar_customize_dlg.h"
#include "framework/window_keys.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/report_view.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"

namespace keq::app {

namespace {

MainFrame* gMainFrame = nullptr;

// The tab-group arrangement in the workspace section: an array of the
// groups, each with the paths of its documents and its length, and how the
// groups stand (a Qt::Orientation).
const QString kArrangementKey = QStringLiteral("TabGroupArrangement");
const QString kGroupDocumentsKey = QStringLiteral("Documents");
const QString kGroupLengthKey = QStringLiteral("Length");
const QString kOrientationKey = QStringLiteral("TabGroupsOrientation");
// Groups beyond these are not read: a damaged count must not make the
// reading long.
constexpr int kMaxStoredGroups = 256;

// A stored whole number; 0 when the value is not one.
int StoredNumber(const QVariant& value)
{
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : 0;
}

// Stored paths, without blanks around them or empty ones.
QStringList StoredPaths(const QVariant& value)
{
    QStringList paths;
    for (const QString& path : value.toStringList())
        if (!path.trimmed().isEmpty())
            paths << path.trimmed();
    return paths;
}

// A toolbar image: the desktop theme's icon when it has one, else a small
// glyph of our own.
QIcon CommandIcon(int id, QStyle* style)
{
    struct Named {
        int id;
        const char* themeName;
        QStyle::StandardPixmap fallback;
        const char* glyph;
    };
    static const Named kIcons[] = {
        {cmd::kNewFileSameType, "document-new", QStyle::SP_FileIcon, nullptr},
        {cmd::kFileOpen, "document-open", QStyle::SP_DialogOpenButton, nullptr},
        {cmd::kFileSave, "document-save", QStyle::SP_DialogSaveButton, nullptr},
        {cmd::kEditCopy, "edit-copy", QStyle::SP_CustomBase, "C"},
        {cmd::kFilePrint, "document-print", QStyle::SP_CustomBase, "P"},
        {cmd::kToolbarSetup, "preferences-system", QStyle::SP_CustomBase, "S"},
        {cmd::kToolbarPositionSizing, "", QStyle::SP_CustomBase, "PS"},
        {cmd::kToolbarOptimize, "", QStyle::SP_CustomBase, "Op"},
        {cmd::kToolbarMonteCarlo, "", QStyle::SP_CustomBase, "MC"},
        {cmd::kToolbarTradeSize, "", QStyle::SP_CustomBase, "TS"},
        {cmd::kRandomizeTradeOrder, "media-playlist-shuffle", QStyle::SP_BrowserReload, nullptr},
        {cmd::kRestoreOriginalOrder, "edit-undo", QStyle::SP_ArrowBack, nullptr},
        {cmd::kZoomIn, "zoom-in", QStyle::SP_CustomBase, "+"},
        {cmd::kZoomOut, "zoom-out", QStyle::SP_CustomBase, "-"},
        {cmd::kAppAbout, "help-about", QStyle::SP_MessageBoxInformation, nullptr},
        // The style's own question mark is black whatever the theme, and
        // vanishes on the dark toolbars.
        {cmd::kContextHelp, "help-contextual", QStyle::SP_CustomBase, "?"},
    };
    for (const Named& n : kIcons) {
        if (n.id != id)
            continue;
        if (*n.themeName && QIcon::hasThemeIcon(QString::fromLatin1(n.themeName)))
            return QIcon::fromTheme(QString::fromLatin1(n.themeName));
        if (n.fallback != QStyle::SP_CustomBase)
            return style->standardIcon(n.fallback);
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x2B, 0x57, 0x9A));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(std::strlen(n.glyph) > 1 ? 13 : 20);
        p.setFont(f);
        p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QString::fromLatin1(n.glyph));
        return QIcon(pixmap);
    }
    return {};
}

} // namespace

void PostActiveDocumentChanged()
{
    if (gMainFrame)
        ui::Post(gMainFrame, [frame = QPointer<MainFrame>(gMainFrame)] {
            if (frame)
                frame->onActiveDocumentChanged();
        });
}

MainFrame* MainFrame::instance()
{
    return gMainFrame;
}

void MainFrame::ShowMenuPrompts(QMenu* menu)
{
    QObject::connect(menu, &QMenu::hovered, menu, [](QAction* action) {
        if (gMainFrame)
            gMainFrame->statusBar()->showMessage(action->statusTip());
    });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [] {
        if (gMainFrame)
            gMainFrame->statusBar()->clearMessage();
    });
}

MainFrame::MainFrame(ui::ActionManager* actions, ui::RecentFiles* recent, ui::DocManager* docs,
                     QWidget* parent)
    : ui::MdiMainWindow(actions, recent, parent), docs_(docs)
{
    gMainFrame = this;
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(QStringLiteral("KEQ"));
    docs_->setFrameHost(this);
    setMenuDescription(cmd::kResMainFrame, MainMenu());
    setMenuDescription(cmd::kResMarketSystem, MarketSystemMenu());
    setMenuDescription(cmd::kResPortfolio, PortfolioMenu());
    RegisterWindowHelpTopics();
    new ui::WindowKeys(this);
    createBars();
    registerCommands();
    registerResultWindows();
    connect(this, &MdiMainWindow::activeFrameChanged, this, [this] {
        // A data tip's line speaks of the document it was shown on.
        statusBar()->clearMessage();
        PostActiveDocumentChanged();
    });
    connect(docs_, &ui::DocManager::documentRemoved, this, [this] { PostActiveDocumentChanged(); });
}

MainFrame::~MainFrame()
{
    if (gMainFrame == this)
        gMainFrame = nullptr;
}

void MainFrame::createBars()
{
    mainToolbar_ = new QToolBar(QStringLiteral("Main Toolbar"), this);
    mainToolbar_->setObjectName(QStringLiteral("MainToolbar"));
    mainToolbar_->setIconSize(QSize(16, 16));
    actions()->fillToolBar(mainToolbar_, MainToolbarButtons());
    for (int id : MainToolbarButtons()) {
        if (id != 0)
            actions()->action(id)->setIcon(CommandIcon(id, style()));
    }
    addToolBar(Qt::TopToolBarArea, mainToolbar_);
    chartToolbar_ = new ChartToolbar(this);
    // A row of its own: beside the main toolbar its date buttons and
    // Recalculate would fall into the overflow menu on a laptop screen.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, chartToolbar_);
    chartToolbar_->hide();
    mainItems_ = MainToolbarButtons();
    chartItems_ = ChartToolbar::DefaultItems();
    for (int bar = 0; bar < 2; ++bar) {
        customizeEnds_[bar] = new QWidgetAction(bar == 0 ? mainToolbar_ : chartToolbar_);
        customizeEnds_[bar]->setDefaultWidget(makeCustomizeButton(bar));
    }
    menuBar()->setCornerWidget(makeCustomizeButton(2), Qt::TopRightCorner);
    restoreToolbarItems();

    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    // The idle text stands behind the prompts: the status bar hides it while
    // a prompt shows and brings it back when the prompt goes.
    auto* idleText = new QLabel(QStringLiteral("For Help, press F1"), statusBar());
    idleText->setObjectName(QStringLiteral("IdleText"));
    statusBar()->addWidget(idleText, 1);

    // Accelerators of commands without a menu item: they reach the command
    // routing whether or not a toolbar shows their button (an edit box with
    // the focus still takes its own cut, copy and paste keys first).
    for (int id : {cmd::kEditCut, cmd::kEditCopy, cmd::kEditPaste, cmd::kHelp})
        addAction(actions()->action(id));

    lockKeys_ = new ui::LockKeyPanes(statusBar());

    summaryPane_ = new SummaryPane(this);
    summaryPane_->resize(500, 300);
    connect(this, &MainFrame::marketSystemRefresh, summaryPane_,
            [this](KEQDoc* doc, bool rebuild, bool) {
                if (rebuild)
                    summaryPane_->Rebuild(doc);
            });
    connect(this, &MainFrame::portfolioRefresh, summaryPane_,
            [this](PortDoc* doc, bool rebuild, bool) {
                if (rebuild)
                    summaryPane_->Rebuild(doc);
            });
    // The pane's heading is the document's title: a new name shows at once.
    // A calculating document's pane is rebuilt when its run ends.
    connect(this, &MdiMainWindow::activeDocumentTitleChanged, summaryPane_,
            [this](ui::Document* doc) {
                if (auto* analysed = dynamic_cast<ui::AnalysisDocument*>(doc))
                    if (!doc->isBusy() && activeDocument() == doc)
                        summaryPane_->Rebuild(analysed);
            });
    addDockWidget(Qt::RightDockWidgetArea, summaryPane_);
    resizeDocks({summaryPane_}, {300}, Qt::Horizontal);
    summaryPane_->hide();

    // The layout as first built, kept for a reset of the workspace.
    auto settings = ui::OpenSettings();
    settings->beginGroup(QString::fromLatin1(ui::kDefaultLayoutSection));
    settings->setValue(QStringLiteral("State"), saveState());
    settings->endGroup();
}

void MainFrame::registerCommands()
{
    using ui::CommandState;
    onCommand(
        cmd::kViewChartToolbar, [this] { chartToolbar_->setVisible(!chartToolbar_->isVisible()); },
        [this](CommandState& s) {
            s.checkable = true;
            s.checked = chartToolbar_->isVisible();
        });
    onCommand(
        cmd::kViewToolbar, [this] { mainToolbar_->setVisible(!mainToolbar_->isVisible()); },
        [this](CommandState& s) {
            s.checkable = true;
            s.checked = mainToolbar_->isVisible();
        });
    onCommand(
        cmd::kViewStatusBar, [this] { statusBar()->setVisible(!statusBar()->isVisible()); },
        [this](CommandState& s) {
            s.checkable = true;
            s.checked = statusBar()->isVisible();
        });
    onCommand(
        cmd::kViewSummaryPane, [this] { summaryPane_->setVisible(!summaryPane_->isVisible()); },
        [this](CommandState& s) {
            s.checkable = true;
            s.checked = summaryPane_->isVisible();
        });
    onCommandRange(
        cmd::kThemeFirst, cmd::kThemeLast,
        [this](int id) {
            ui::ApplyTheme(id);
            auto settings = ui::OpenSettings();
            settings->setValue(QStringLiteral("%1/Theme").arg(ui::kWorkspaceSection), id);
            redrawAllDocuments();
        },
        [](int id, CommandState& s) {
            s.checkable = true;
            s.checked = ui::CurrentThemeCommand() == id;
        });
    onCommand(cmd::kNewFileSameType, [this] {
        const bool portfolio = qobject_cast<PortDoc*>(activeDocument()) != nullptr;
        routeCommand(portfolio ? cmd::kFileNewPortfolio : cmd::kFileNewMarketSystem);
    });
    onCommand(
        cmd::kWindowNew,
        [this] {
            if (ui::Document* d = activeDocument())
                docs_->createFrame(d);
        },
        [this](CommandState& s) { s.enabled = activeDocument() != nullptr; });
    for (int id : {cmd::kHelpFinder, cmd::kDefaultHelp})
        onCommand(id, [this] { showHelpTopic(QString::fromLatin1(ui::kHelpContentsTopic)); });
    // F1: the topic of the window in use (the main window's here; the other
    // windows take the key themselves, see WindowKeys).
    onCommand(cmd::kHelp, [this] {
        QWidget* focus = QApplication::focusWidget();
        ui::ShowWindowHelp(focus ? focus : this);
    });
    onCommand(cmd::kContextHelp, [] { QWhatsThis::enterWhatsThisMode(); });
    onCommand(cmd::kAppExit, [this] { close(); });
    onCommand(cmd::kViewCustomize, [this] { onViewCustomize(); });

    forwardToolbar(cmd::kToolbarSetup, cmd::kAnalysisSetup, cmd::kPortfolioSetup);
    forwardToolbar(cmd::kToolbarPositionSizing, cmd::kAnalysisPositionSizing,
                   cmd::kPortfolioPositionSizing);
    forwardToolbar(cmd::kToolbarTradeSize, cmd::kAnalysisTradeSize, cmd::kPortfolioTradeSize);
    forwardToolbar(cmd::kToolbarOptimize, cmd::kOptimizePositionSizing, cmd::kPortfolioOptimize);
    forwardToolbar(cmd::kToolbarMonteCarlo, cmd::kMonteCarloAnalysis, cmd::kPortfolioMonteCarlo);
}

// A main-toolbar button does what the document's or view's own command
// does, and is enabled exactly when that command is.
void MainFrame::forwardToolbar(int toolbarId, int marketSystemId, int portfolioId)
{
    auto target = [this, marketSystemId, portfolioId] {
        ui::Document* d = activeDocument();
        if (qobject_cast<KEQDoc*>(d))
            return marketSystemId;
        if (qobject_cast<PortDoc*>(d))
            return portfolioId;
        return 0;
    };
    onCommand(
        toolbarId,
        [this, target] {
            if (const int id = target())
                routeCommand(id);
        },
        [this, target](ui::CommandState& s) {
            const int id = target();
            s.enabled = id != 0 && commandState(id).enabled;
        });
}

void MainFrame::showHelpTopic(const QString& topic)
{
    ui::ShowHelpTopic(topic);
}

// ---- toolbar customisation ----

namespace {

void CollectMenuCommands(const std::vector<ui::MenuItem>& items, std::vector<int>& ids)
{
    for (const ui::MenuItem& item : items) {
        if (item.isPopup())
            CollectMenuCommands(item.children, ids);
        else if (!item.isSeparator() && item.id != cmd::kFileMruFirst)
            ids.push_back(item.id);
    }
}

// Every command that can stand on a toolbar: the main toolbar's own, then
// those of the three menu bars, in menu order.
std::vector<int> ToolbarCommands()
{
    std::vector<int> ids;
    for (int id : MainToolbarButtons()) {
        if (id != 0)
            ids.push_back(id);
    }
    for (const auto& menu : {MainMenu(), MarketSystemMenu(), PortfolioMenu()})
        CollectMenuCommands(menu, ids);
    std::vector<int> unique;
    std::set<int> seen;
    for (int id : ids) {
        if (seen.insert(id).second)
            unique.push_back(id);
    }
    return unique;
}

void ClearToolbar(QToolBar* bar)
{
    for (QAction* a : bar->actions()) {
        bar->removeAction(a);
        // Separators belong to the bar that made them.
        if (a->isSeparator() && a->parent() == bar)
            delete a;
    }
}

} // namespace

bool MainFrame::isToolbarItem(int id) const
{
    if (chartToolbar_->itemAction(id))
        return true;
    const std::vector<int> commands = ToolbarCommands();
    return std::find(commands.begin(), commands.end(), id) != commands.end();
}

void MainFrame::arrangeToolbars(std::vector<int> mainItems, std::vector<int> chartItems)
{
    std::vector<std::vector<int>> bars{std::move(mainItems), std::move(chartItems)};
    ui::SanitizeToolbarItems(
        bars, [this](int id) { return isToolbarItem(id); },
        [this](int id) { return chartToolbar_->itemAction(id) != nullptr; });
    // Both bars are emptied first, so that a control moving from one to
    // the other is free before it is placed.
    ClearToolbar(mainToolbar_);
    ClearToolbar(chartToolbar_);
    auto fill = [this](QToolBar* bar, const std::vector<int>& items) {
        for (int id : items) {
            if (id == 0) {
                bar->addSeparator();
            } else if (QWidgetAction* control = chartToolbar_->itemAction(id)) {
                bar->addAction(control);
            } else {
                QAction* a = actions()->action(id);
                if (a->icon().isNull())
                    a->setIcon(CommandIcon(id, style()));
                bar->addAction(a);
            }
        }
    };
    fill(mainToolbar_, bars[0]);
    fill(chartToolbar_, bars[1]);
    mainToolbar_->addAction(customizeEnds_[0]);
    chartToolbar_->addAction(customizeEnds_[1]);
    mainItems_ = std::move(bars[0]);
    chartItems_ = std::move(bars[1]);
}

std::unique_ptr<ui::ToolbarCustomizeDlg> MainFrame::makeCustomizeDialog()
{
    std::vector<ui::ToolbarItemInfo> pool;
    for (int id : ToolbarCommands()) {
        QAction* a = actions()->action(id);
        if (a->icon().isNull())
            a->setIcon(CommandIcon(id, style()));
        pool.push_back({id, a->icon(), a->text().remove('&'), a->statusTip(), false});
    }
    // The themes' menu texts ("White", "Blue") only make sense in their
    // submenus: they go by their prompts ("Office 2016 White Theme").
    for (ui::ToolbarItemInfo& info : pool) {
        if (info.id >= cmd::kThemeFirst && info.id <= cmd::kThemeLast && !info.tip.isEmpty())
            info.text = info.tip;
    }
    for (int id : ChartToolbar::DefaultItems()) {
        if (id != 0)
            pool.push_back(
                {id, {}, ChartToolbar::itemText(id), ui::ActionManager::statusPrompt(id), true});
    }
    return std::make_unique<ui::ToolbarCustomizeDlg>(
        std::move(pool),
        std::vector<ui::ToolbarArrangement>{
            {mainToolbar_->windowTitle(), mainItems_, MainToolbarButtons()},
            {chartToolbar_->windowTitle(), chartItems_, ChartToolbar::DefaultItems()}},
        this);
}

void MainFrame::onViewCustomize()
{
    const std::unique_ptr<ui::ToolbarCustomizeDlg> dialog = makeCustomizeDialog();
    if (dialog->exec() != QDialog::Accepted)
        return;
    const auto arranged = dialog->arrangements();
    applyToolbarItems(arranged[0], arranged[1]);
}

void MainFrame::applyToolbarItems(std::vector<int> mainItems, std::vector<int> chartItems)
{
    arrangeToolbars(std::move(mainItems), std::move(chartItems));
    saveToolbarItems();
    updateCommandStates();
}

namespace {

std::vector<int> DefaultToolbarItems(int bar)
{
    return bar == 0 ? MainToolbarButtons() : ChartToolbar::DefaultItems();
}

bool Holds(const std::vector<int>& items, int id)
{
    return std::find(items.begin(), items.end(), id) != items.end();
}

} // namespace

void MainFrame::setToolbarItem(int bar, int id, bool on)
{
    std::vector<int> items[2] = {mainItems_, chartItems_};
    std::vector<int>& mine = items[bar];
    if (!on) {
        std::erase(mine, id);
    } else if (!Holds(mine, id)) {
        // A control is one widget: it comes over from the other toolbar.
        if (chartToolbar_->itemAction(id))
            std::erase(items[1 - bar], id);
        // Beside its neighbour of the first order, on the side where no
        // separator parts them; else after the nearest earlier one.
        const std::vector<int> defaults = DefaultToolbarItems(bar);
        const auto d = std::find(defaults.begin(), defaults.end(), id);
        auto at = mine.end();
        if (d != defaults.end()) {
            const int before = d == defaults.begin() ? 0 : *(d - 1);
            const int after = d + 1 == defaults.end() ? 0 : *(d + 1);
            if (before != 0 && Holds(mine, before)) {
                at = std::find(mine.begin(), mine.end(), before) + 1;
            } else if (after != 0 && Holds(mine, after)) {
                at = std::find(mine.begin(), mine.end(), after);
            } else {
                for (auto e = d; e != defaults.begin();) {
                    --e;
                    if (*e != 0 && Holds(mine, *e)) {
                        at = std::find(mine.begin(), mine.end(), *e) + 1;
                        break;
                    }
                }
            }
        }
        mine.insert(at, id);
    }
    applyToolbarItems(items[0], items[1]);
}

void MainFrame::resetToolbar(int bar)
{
    std::vector<int> items[2] = {mainItems_, chartItems_};
    items[bar] = DefaultToolbarItems(bar);
    // The controls of its first order come back from the other toolbar.
    std::erase_if(items[1 - bar], [&](int id) {
        return id != 0 && chartToolbar_->itemAction(id) && Holds(items[bar], id);
    });
    applyToolbarItems(items[0], items[1]);
}

QToolButton* MainFrame::makeCustomizeButton(int bar)
{
    static const char* const kNames[3] = {"MainToolbarCustomize", "ChartToolbarCustomize",
                                          "MenuBarCustomize"};
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(kNames[bar]));
    button->setText(QStringLiteral("Customize..."));
    button->setToolTip(QStringLiteral("Customize..."));
    button->setArrowType(Qt::DownArrow);
    button->setAutoRaise(true);
    button->setIconSize(QSize(10, 10));
    // A toolbar gives its tool buttons its own icon size: the arrow would
    // make the chart toolbar taller than its boxes.
    button->setFixedWidth(16);
    button->setMaximumHeight(24);
    // The menu opens below the button on a click; as the button's own menu
    // it would add a second arrow for the menu.
    auto* menu = new QMenu(button);
    connect(menu, &QMenu::aboutToShow, this,
            [this, menu, bar] { fillQuickCustomizeMenu(menu, bar); });
    connect(button, &QToolButton::clicked, this,
            [button, menu] { menu->exec(button->mapToGlobal(QPoint(0, button->height()))); });
    customizeButtons_[bar] = button;
    return button;
}

void MainFrame::fillQuickCustomizeMenu(QMenu* menu, int bar)
{
    // The submenu of the last showing goes with its actions.
    qDeleteAll(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    menu->clear();
    if (bar < 2) {
        QMenu* buttons = menu->addMenu(QStringLiteral("&Add or Remove Buttons"));
        const std::vector<int>& items = bar == 0 ? mainItems_ : chartItems_;
        for (int id : DefaultToolbarItems(bar)) {
            if (id == 0)
                continue;
            QAction* a = nullptr;
            if (chartToolbar_->itemAction(id)) {
                a = buttons->addAction(ChartToolbar::itemText(id));
            } else {
                QAction* command = actions()->action(id);
                a = buttons->addAction(command->icon(), command->text());
            }
            a->setCheckable(true);
            a->setChecked(Holds(items, id));
            a->setData(id);
            // Queued: the change rebuilds the toolbar that holds this menu.
            connect(a, &QAction::triggered, this, [this, bar, id](bool on) {
                QMetaObject::invokeMethod(
                    this, [this, bar, id, on] { setToolbarItem(bar, id, on); },
                    Qt::QueuedConnection);
            });
        }
        QAction* reset = menu->addAction(QStringLiteral("&Reset Toolbar"));
        connect(reset, &QAction::triggered, this, [this, bar] {
            QMetaObject::invokeMethod(
                this, [this, bar] { resetToolbar(bar); }, Qt::QueuedConnection);
        });
        menu->addSeparator();
    }
    menu->addAction(actions()->action(cmd::kViewCustomize));
}

void MainFrame::saveToolbarItems()
{
    auto settings = ui::OpenSettings();
    settings->beginGroup(QString::fromLatin1(ui::kWorkspaceSection));
    settings->setValue(QStringLiteral("MainToolbarItems"), ui::FormatToolbarItems(mainItems_));
    settings->setValue(QStringLiteral("ChartToolbarItems"), ui::FormatToolbarItems(chartItems_));
    settings->endGroup();
}

void MainFrame::restoreToolbarItems()
{
    auto settings = ui::OpenSettings();
    settings->beginGroup(QString::fromLatin1(ui::kWorkspaceSection));
    const QVariant mainValue = settings->value(QStringLiteral("MainToolbarItems"));
    const QVariant chart = settings->value(QStringLiteral("ChartToolbarItems"));
    settings->endGroup();
    arrangeToolbars(mainValue.isValid() ? ui::ParseToolbarItems(mainValue.toString()) : mainItems_,
                    chart.isValid() ? ui::ParseToolbarItems(chart.toString()) : chartItems_);
}

QMenu* MainFrame::createPopupMenu()
{
    QMenu* menu = ui::MdiMainWindow::createPopupMenu();
    if (!menu)
        menu = new QMenu(this);
    menu->addSeparator();
    menu->addAction(actions()->action(cmd::kViewCustomize));
    return menu;
}

void MainFrame::onActiveDocumentChanged()
{
    ui::ChildFrame* frame = activeFrame();
    // The pane shows whenever a document window is active, so a pane the
    // user hid comes back with the next document.
    summaryPane_->setVisible(frame != nullptr);
    chartToolbar_->setVisible(frame != nullptr);
    chartToolbar_->setControlsActive(frame != nullptr);
    ui::Document* doc = frame ? frame->document() : nullptr;
    if (!doc)
        return;
    auto setBarsEnabled = [this](bool on) {
        chartToolbar_->setEnabled(on);
        mainToolbar_->setEnabled(on);
        statusBar()->setEnabled(on);
    };
    if (auto* ms = qobject_cast<KEQDoc*>(doc)) {
        const bool docChanged = ms != lastMarketDoc_;
        if (ms->isBusy()) {
            // The markers move only once the pane shows this document, so a
            // run that ends without a change still rebuilds it.
            setBarsEnabled(false);
            return;
        }
        setBarsEnabled(true);
        chartToolbar_->loadFrom(ms);
        const bool rebuildSummary = ms->refreshPanes || docChanged || !lastWasMarketSystem_;
        const bool rebuildTable = ms->refreshPanes || docChanged;
        emit marketSystemRefresh(ms, rebuildSummary, rebuildTable);
        if (rebuildTable)
            ms->refreshPanes = 0;
        lastMarketDoc_ = ms;
        lastWasMarketSystem_ = true;
    } else if (auto* pf = qobject_cast<PortDoc*>(doc)) {
        const bool docChanged = pf != lastPortDoc_;
        if (pf->isBusy()) {
            setBarsEnabled(false);
            return;
        }
        setBarsEnabled(true);
        chartToolbar_->loadFrom(pf);
        const bool rebuildSummary = pf->refreshPanes || docChanged || lastWasMarketSystem_;
        const bool rebuildTable = pf->refreshPanes || docChanged;
        emit portfolioRefresh(pf, rebuildSummary, rebuildTable);
        if (rebuildTable)
            pf->refreshPanes = 0;
        lastPortDoc_ = pf;
        lastWasMarketSystem_ = false;
    }
}

void MainFrame::redrawAllDocuments()
{
    repaintResultWindows();
    for (ui::Document* d : docs_->documents()) {
        if (auto* analysed = dynamic_cast<ui::AnalysisDocument*>(d)) {
            int& redrawOnly = analysed->redrawOnlyFlag();
            const int was = redrawOnly;
            redrawOnly = 1;
            analysed->updateViews();
            redrawOnly = was;
        }
    }
}

void MainFrame::saveWorkspace()
{
    auto settings = ui::OpenSettings();
    settings->beginGroup(QString::fromLatin1(ui::kWorkspaceSection));
    settings->setValue(QStringLiteral("MainWindowGeometry"), saveGeometry());
    settings->setValue(QStringLiteral("MainWindowState"), saveState());
    // A document whose file was never written (an import whose trades were
    // not read) has nothing to reopen.
    QStringList open;
    for (ui::ChildFrame* f : frames()) {
        const ui::Document* doc = f->document();
        if (doc && !doc->path().isEmpty() && !open.contains(doc->path()) &&
            QFileInfo::exists(doc->path()))
            open << doc->path();
    }
    // The active document reopens last, so it is active again.
    if (!open.isEmpty())
        open.append(open.takeFirst());
    settings->setValue(QStringLiteral("OpenDocuments"), open);
    // The arrangement, in plain values that the next start checks: each
    // group's documents in tab order (a document's first window stands for
    // it) with the group's length, and how the groups stand. A group of
    // documents never saved is not kept.
    const QList<QList<ui::ChildFrame*>> grouped = tabGroups()->groupedFrames();
    const QList<int> lengths = tabGroups()->groupLengths();
    for (const char* key : ui::kRetiredWorkspaceKeys)
        settings->remove(QString::fromLatin1(key));
    settings->remove(kArrangementKey);
    settings->beginWriteArray(kArrangementKey);
    int kept = 0;
    for (qsizetype g = 0; g < grouped.size(); ++g) {
        QStringList paths;
        for (ui::ChildFrame* f : grouped[g]) {
            ui::Document* doc = f->document();
            if (doc && doc->firstView() == f->view() && open.contains(doc->path()))
                paths << doc->path();
        }
        if (paths.isEmpty())
            continue;
        settings->setArrayIndex(kept++);
        settings->setValue(kGroupDocumentsKey, paths);
        settings->setValue(kGroupLengthKey, lengths.value(g));
    }
    settings->endArray();
    settings->setValue(kOrientationKey, static_cast<int>(tabGroups()->groupsOrientation()));
    settings->setValue(QStringLiteral("StartHelp"), startHelp);
    settings->endGroup();
    saveToolbarItems();
}

bool MainFrame::restoreWorkspace(const std::function<ui::Document*(const QString&)>& openDocument)
{
    auto settings = ui::OpenSettings();
    settings->beginGroup(QString::fromLatin1(ui::kWorkspaceSection));
    const bool found = settings->contains(QStringLiteral("OpenDocuments"));
    const QStringList open = StoredPaths(settings->value(QStringLiteral("OpenDocuments")));
    QList<QStringList> groups;
    QList<int> lengths;
    const int count = std::clamp(settings->beginReadArray(kArrangementKey), 0, kMaxStoredGroups);
    for (int i = 0; i < count; ++i) {
        settings->setArrayIndex(i);
        groups << StoredPaths(settings->value(kGroupDocumentsKey));
        lengths << StoredNumber(settings->value(kGroupLengthKey));
    }
    settings->endArray();
    const Qt::Orientation orientation =
        StoredNumber(settings->value(kOrientationKey)) == Qt::Vertical ? Qt::Vertical
                                                                       : Qt::Horizontal;
    settings->endGroup();

    // Group by group, in tab order, so that each group's tabs come back in
    // their order; the active document (the last of the list) is made
    // active afterwards. Each opens once, so that one gone is told of once.
    QStringList order;
    for (const QStringList& group : groups)
        for (const QString& path : group)
            if (open.contains(path) && !order.contains(path))
                order << path;
    for (const QString& path : open)
        if (!order.contains(path))
            order << path;
    for (const QString& path : order)
        openDocument(path);

    // A document stands in the first group that names it; a group left
    // with no document goes, and its length with it.
    QList<QList<ui::ChildFrame*>> frames;
    QList<int> keptLengths;
    QSet<ui::Document*> placed;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        QList<ui::ChildFrame*> framesOfGroup;
        for (const QString& path : groups[g]) {
            ui::Document* doc = open.contains(path) ? docs_->findOpen(path) : nullptr;
            if (!doc || placed.contains(doc) || !doc->firstView() || !doc->firstView()->frame())
                continue;
            placed.insert(doc);
            framesOfGroup << doc->firstView()->frame();
        }
        if (!framesOfGroup.isEmpty()) {
            frames << framesOfGroup;
            keptLengths << lengths[g];
        }
    }
    if (frames.size() > 1)
        tabGroups()->arrange(frames, orientation, keptLengths);
    ui::Document* active = open.isEmpty() ? nullptr : docs_->findOpen(open.constLast());
    if (active && active->firstView() && active->firstView()->frame())
        activateFrame(active->firstView()->frame());
    return found;
}

void MainFrame::restoreLayout()
{
    auto settings = ui::OpenSettings();
    settings->beginGroup(QString::fromLatin1(ui::kWorkspaceSection));
    const QByteArray geometry = settings->value(QStringLiteral("MainWindowGeometry")).toByteArray();
    const QByteArray state = settings->value(QStringLiteral("MainWindowState")).toByteArray();
    settings->endGroup();
    if (!state.isEmpty())
        restoreState(state);
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        // 5 % to 95 % of the available screen, centred.
        const QRect screen = QApplication::primaryScreen()
            ? QApplication::primaryScreen()->availableGeometry()
            : QRect(0, 0, 1280, 800);
        const int w = screen.width(), h = screen.height();
        setGeometry(screen.x() + static_cast<int>(w * 0.05),
                    screen.y() + static_cast<int>(h * 0.05),
                    static_cast<int>(w * 0.95) - static_cast<int>(w * 0.05),
                    static_cast<int>(h * 0.95) - static_cast<int>(h * 0.05));
    }
}

bool MainFrame::closeAllDocuments()
{
    for (ui::ChildFrame* f : frames()) {
        if (f->document() && f->document()->isBusy()) {
            ui::ShowMessageBox("KEQ", "Calculations in progress. Please cancel before exiting.",
                               MbOk, MbIconProgram);
            return false;
        }
    }
    saveWorkspace();
    // The documents are listed first and asked one by one: closing one
    // removes its windows, which must not disturb the walk.
    QList<QPointer<ui::Document>> documents;
    for (ui::ChildFrame* f : frames()) {
        if (f->document() && !documents.contains(f->document()))
            documents << f->document();
    }
    for (const QPointer<ui::Document>& d : documents) {
        if (!d)
            continue;
        // A calculation may have started while an earlier question was open.
        if (d->isBusy()) {
            ui::ShowMessageBox("KEQ", "Calculations in progress. Please cancel before exiting.",
                               MbOk, MbIconProgram);
            return false;
        }
        if (!d->saveModifiedPrompt())
            return false;
        d->onCloseDocument();
    }
    return true;
}

void MainFrame::closeEvent(QCloseEvent* event)
{
    if (!closeAllDocuments()) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---- result windows ----

ui::TradeViewDialog* MainFrame::tradeView() const
{
    return tradeView_;
}

ui::PortTradeViewDlg* MainFrame::portTradeView() const
{
    return portTradeView_;
}

ui::SimResultsDialog* MainFrame::simResults() const
{
    return simResults_;
}

ui::PortResultsDialog* MainFrame::portResults() const
{
    return portResults_;
}

namespace {

template <typename Window>
void DestroyWindow(QPointer<Window>& window)
{
    if (window) {
        window->hide();
        window->deleteLater();
    }
    window = nullptr;
}

} // namespace

// A results window's command: opens the window on the active document, or
// closes it when open; checked while open, enabled while open or while
// the active document can show results. An open window the user cannot
// see, minimised, is shown again rather than closed.
template <class Window>
void MainFrame::RegisterResultWindow(int command, int closedMessage, QPointer<Window>& window,
                                     std::function<bool()> ready,
                                     std::type_identity_t<std::function<void(Window&)>> open)
{
    onCommand(
        command,
        [this, &window, closedMessage, open = std::move(open)] {
            if (window && window->isMinimized()) {
                // As it was before, maximised or not.
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                window->show();
                window->raise();
                window->activateWindow();
                return;
            }
            if (window)
                return onResultWindowClosed(closedMessage);
            window = new Window(this);
            connect(window, &Window::closeRequested, this, [this, closedMessage](int) {
                ui::Post(this, [this, closedMessage] { onResultWindowClosed(closedMessage); });
            });
            open(*window);
        },
        [&window, ready = std::move(ready)](ui::CommandState& s) {
            s.checkable = true;
            s.checked = window != nullptr;
            s.enabled = window != nullptr || ready();
        });
}

void MainFrame::registerResultWindows()
{
    auto activeMarket = [this]() -> KEQDoc* { return qobject_cast<KEQDoc*>(activeDocument()); };
    auto activePort = [this]() -> PortDoc* { return qobject_cast<PortDoc*>(activeDocument()); };
    auto marketReady = [activeMarket] {
        KEQDoc* d = activeMarket();
        return d && !d->isBusy() && d->marketSystem.sequence.orderLength >= 1;
    };
    auto portReady = [activePort] {
        PortDoc* d = activePort();
        return d && !d->isBusy() && d->combined().sequence.orderLength >= 1;
    };

    auto marketTableReady = [activeMarket] {
        KEQDoc* d = activeMarket();
        const Sequence* seq = d ? &d->marketSystem.sequence : nullptr;
        return d && !d->isBusy() && (seq->orderLength > 0 || seq->GetLastRiskPosition() > 0);
    };

    // A refresh the frame still owes the document (a run has just ended, or
    // the document has just become active) builds the new window's table
    // with the panes; building it here as well would read a long table twice.
    RegisterResultWindow(cmd::kViewEquityTable, ui::kMsgTradeViewClosed, tradeView_,
                         marketTableReady, [this, activeMarket](ui::TradeViewDialog& w) {
                             KEQDoc* doc = activeMarket();
                             if (doc->refreshPanes || doc != lastMarketDoc_)
                                 onActiveDocumentChanged();
                             if (!w.hasDocument())
                                 w.BuildTable(doc);
                             w.show();
                         });
    RegisterResultWindow(cmd::kViewPortEquityTable, ui::kMsgPortTradeViewClosed, portTradeView_,
                         portReady, [this, activePort](ui::PortTradeViewDlg& w) {
                             PortDoc* doc = activePort();
                             if (doc->refreshPanes || doc != lastPortDoc_)
                                 onActiveDocumentChanged();
                             if (!w.hasDocument())
                                 w.BuildTable(doc);
                             w.show();
                         });
    RegisterResultWindow(cmd::kViewPerformanceResults, ui::kMsgSimResultsClosed, simResults_,
                         marketReady, [activeMarket](ui::SimResultsDialog& w) {
                             w.show();
                             w.Open(activeMarket());
                         });
    RegisterResultWindow(cmd::kViewPortPerformanceResults, ui::kMsgPortResultsClosed, portResults_,
                         portReady, [activePort](ui::PortResultsDialog& w) {
                             w.show();
                             w.Open(activePort());
                         });

    connect(this, &MainFrame::marketSystemRefresh, this,
            [this](KEQDoc* doc, bool, bool rebuildTable) {
                if (simResults_)
                    simResults_->BuildReports(doc);
                if (tradeView_ && rebuildTable)
                    tradeView_->BuildTable(doc);
                // An equity table opened later finds its storage made.
                ui::PrepareEquityTableStorage(doc->marketSystem.sequence.orderLength);
            });
    connect(this, &MainFrame::portfolioRefresh, this,
            [this](PortDoc* doc, bool, bool rebuildTable) {
                if (portResults_)
                    portResults_->BuildReports(doc);
                if (portTradeView_ && rebuildTable)
                    portTradeView_->BuildTable(doc);
                ui::PrepareEquityTableStorage(doc->combined().sequence.orderLength);
            });
    connect(docs_, &ui::DocManager::documentRemoved, this,
            [this] { closeResultWindowsWithoutDocuments(); });

    summaryPane_->resultsWindowOpen = [this] {
        if (qobject_cast<PortDoc*>(activeDocument()))
            return portResults_ != nullptr;
        return simResults_ != nullptr;
    };
    summaryPane_->toggleResultsWindow = [this] {
        routeCommand(qobject_cast<PortDoc*>(activeDocument()) ? cmd::kViewPortPerformanceResults
                                                              : cmd::kViewPerformanceResults);
    };
}

void MainFrame::onResultWindowClosed(int message)
{
    switch (message) {
        case ui::kMsgTradeViewClosed:
            DestroyWindow(tradeView_);
            break;
        case ui::kMsgSimResultsClosed:
            DestroyWindow(simResults_);
            break;
        case ui::kMsgPortTradeViewClosed:
            DestroyWindow(portTradeView_);
            break;
        case ui::kMsgPortResultsClosed:
            DestroyWindow(portResults_);
            break;
        default:
            break;
    }
}

void MainFrame::closeResultWindows(bool portfolio)
{
    if (portfolio) {
        DestroyWindow(portTradeView_);
        DestroyWindow(portResults_);
    } else {
        DestroyWindow(tradeView_);
        DestroyWindow(simResults_);
    }
}

// A window whose last document of its kind closed goes with it.
void MainFrame::closeResultWindowsWithoutDocuments()
{
    bool market = false, port = false;
    for (ui::Document* d : docs_->documents()) {
        market = market || qobject_cast<KEQDoc*>(d) != nullptr;
        port = port || qobject_cast<PortDoc*>(d) != nullptr;
    }
    if (!market)
        closeResultWindows(false);
    if (!port)
        closeResultWindows(true);
}

void MainFrame::repaintResultWindows()
{
    for (QWidget* w :
         {static_cast<QWidget*>(simResults_.data()), static_cast<QWidget*>(portResults_.data())}) {
        if (w)
            w->update();
    }
    if (simResults_)
        simResults_->view()->viewport()->update();
    if (portResults_)
        portResults_->view()->viewport()->update();
}

} // namespace keq::app
