// Every theme reads: text stands 4.5:1 from its background, the outline of
// a check box or radio button and the focus marks 3:1, and greyed controls
// differ plainly from live ones. Measured from the palette roles, and from
// check boxes, radio buttons and other controls rendered under the theme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "framework/theme_style.h"
#include "framework/themes.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"

namespace {

using keq::ui::Contrast;

constexpr double kText = keq::ui::kTextContrast;
constexpr double kMark = keq::ui::kMarkContrast;

QColor Pixel(const QImage& image, QPoint at)
{
    return image.pixelColor(std::clamp(at.x(), 0, image.width() - 1),
                            std::clamp(at.y(), 0, image.height() - 1));
}

// The strongest contrast of any pixel of `area` against `back`: the core of
// a glyph or a mark, whatever the smoothing of its edges.
double StrongestIn(const QImage& image, const QRect& area, const QColor& back)
{
    double best = 1.0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, Contrast(image.pixelColor(x, y), back));
    return best;
}

// How plainly the edge of an indicator stands from `back`: at the middle of
// each side, the strongest of the three pixels inwards from the edge (its
// outline or its fill); the weakest side counts.
double EdgeContrast(const QImage& image, const QRect& box, const QColor& back)
{
    const QPoint c = box.center();
    struct Side {
        QPoint edge, inwards;
    };
    const Side sides[] = {{{c.x(), box.top()}, {0, 1}},
                          {{c.x(), box.bottom()}, {0, -1}},
                          {{box.left(), c.y()}, {1, 0}},
                          {{box.right(), c.y()}, {-1, 0}}};
    double weakest = 21.0;
    for (const Side& s : sides) {
        double best = 1.0;
        for (int d = 0; d < 3; ++d)
            best = std::max(best, Contrast(Pixel(image, s.edge + s.inwards * d), back));
        weakest = std::min(weakest, best);
    }
    return weakest;
}

QImage Grab(QWidget& w)
{
    w.show();
    QApplication::processEvents();
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRect IndicatorRect(QAbstractButton* button, QWidget* top)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    const QRect r = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    return QRect(button->mapTo(top, r.topLeft()), r.size());
}

QRect FocusRect(QAbstractButton* button, QWidget* top)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    option.text = button->text();
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    const QRect r = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonFocusRect : QStyle::SE_CheckBoxFocusRect, &option, button);
    return QRect(button->mapTo(top, r.topLeft()), r.size());
}

// The background just right of a widget, where its row of a layout ends in
// a stretch.
QColor BackgroundRightOf(const QImage& image, QWidget* w, QWidget* top)
{
    const QPoint p = w->mapTo(top, QPoint(w->width() + 4, w->height() / 2));
    return Pixel(image, p);
}

class ThemeReadability : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        keq::ui::ApplyTheme(GetParam());
        palette_ = QApplication::palette();
    }
    void TearDown() override { keq::ui::ApplyTheme(keq::ui::kDefaultThemeCommand); }

    QColor role(QPalette::ColorRole r, QPalette::ColorGroup g = QPalette::Active) const
    {
        return palette_.color(g, r);
    }

    QPalette palette_;
};

TEST_P(ThemeReadability, PaletteTextStandsFromItsBackground)
{
    struct Pair {
        const char* what;
        QPalette::ColorRole text, back;
    };
    const Pair pairs[] = {
        {"window text", QPalette::WindowText, QPalette::Window},
        {"field text", QPalette::Text, QPalette::Base},
        {"alternate row text", QPalette::Text, QPalette::AlternateBase},
        {"button text", QPalette::ButtonText, QPalette::Button},
        {"selected text", QPalette::HighlightedText, QPalette::Highlight},
        {"tool tip", QPalette::ToolTipText, QPalette::ToolTipBase},
    };
    for (const Pair& p : pairs)
        EXPECT_GE(Contrast(role(p.text), role(p.back)), kText) << p.what;
    // Labels stand on tab pages and tab titles on the current tab as well.
    EXPECT_GE(Contrast(role(QPalette::WindowText), keq::ui::ThemeStyle::TabPageColour(palette_)),
              kText);

    const keq::ui::ThemeColors& colours = keq::ui::CurrentThemeColors();
    EXPECT_GE(Contrast(colours.chartText, colours.chartBack), kText) << "chart text";
    EXPECT_GE(Contrast(colours.reportText, colours.reportBack), kText) << "report text";
    // The plot frame, the crosshair and the zoom box are drawn in it.
    EXPECT_GE(Contrast(colours.chartFrame, colours.chartBack), kMark) << "chart frame";
}

TEST_P(ThemeReadability, GreyedTextDiffersPlainlyFromLiveText)
{
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::Text, QPalette::Base}};
    for (const auto& [text, back] : pairs) {
        const double live = Contrast(role(text), role(back));
        const double greyed = Contrast(role(text, QPalette::Disabled), role(back));
        EXPECT_GE(live / greyed, 1.8) << "role " << text;
        // Still there to be read by whoever looks for it.
        EXPECT_GE(greyed, 1.6) << "role " << text;
    }
}

// A dialog with check boxes and radio buttons on its window and on a tab
// page, as the settings sheets have them.
struct IndicatorDialog {
    QWidget window;
    QCheckBox* onWindow;
    QRadioButton* radioOnWindow;
    QCheckBox* onPage;
    QRadioButton* radioOnPage;
    QTabWidget* tabs;

    IndicatorDialog()
    {
        auto* layout = new QVBoxLayout(&window);
        auto* row = new QHBoxLayout;
        onWindow = new QCheckBox(QStringLiteral("Plot"));
        radioOnWindow = new QRadioButton(QStringLiteral("Long"));
        row->addWidget(onWindow);
        row->addWidget(radioOnWindow);
        row->addStretch();
        layout->addLayout(row);
        tabs = new QTabWidget;
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        onPage = new QCheckBox(QStringLiteral("Include"));
        radioOnPage = new QRadioButton(QStringLiteral("Short"));
        for (QWidget* w : {static_cast<QWidget*>(onPage), static_cast<QWidget*>(radioOnPage)}) {
            auto* r = new QHBoxLayout;
            r->addWidget(w);
            r->addStretch();
            pageLayout->addLayout(r);
        }
        tabs->addTab(page, QStringLiteral("Options"));
        tabs->addTab(new QWidget, QStringLiteral("Monte Carlo"));
        layout->addWidget(tabs);
        window.resize(360, 200);
    }
};

TEST_P(ThemeReadability, CheckBoxesAndRadioButtonsStandFromTheirBackground)
{
    IndicatorDialog d;
    for (bool ticked : {false, true}) {
        for (QAbstractButton* b :
             std::vector<QAbstractButton*>{d.onWindow, d.radioOnWindow, d.onPage, d.radioOnPage})
            b->setChecked(ticked);
        const QImage image = Grab(d.window);
        for (QAbstractButton* b :
             std::vector<QAbstractButton*>{d.onWindow, d.radioOnWindow, d.onPage, d.radioOnPage}) {
            const std::string what = b->text().toStdString() + (ticked ? " ticked" : " unticked");
            const QRect box = IndicatorRect(b, &d.window);
            const QColor back = BackgroundRightOf(image, b, &d.window);
            EXPECT_GE(EdgeContrast(image, box, back), kMark) << what;
            // The label beside it is text on the same background.
            const QRect label(b->mapTo(&d.window, QPoint(box.width() + 2, 0)),
                              QSize(b->width() - box.width() - 2, b->height()));
            EXPECT_GE(StrongestIn(image, label, back), kText) << what << " label";
            if (b->isChecked()) {
                // The tick or dot stands from the box's fill.
                const QColor fill = Pixel(image, box.topLeft() + QPoint(2, box.height() / 2 - 1));
                const QColor fillRadio = Pixel(image, QPoint(box.center().x(), box.top() + 2));
                const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
                EXPECT_GE(StrongestIn(image, box.adjusted(3, 3, -3, -3), radio ? fillRadio : fill),
                          kMark)
                    << what << " mark";
            }
        }
    }
}

TEST_P(ThemeReadability, ListCheckBoxesStandFromTheRows)
{
    QTableWidget table(3, 2);
    table.resize(300, 160);
    for (int r = 0; r < 3; ++r) {
        auto* item = new QTableWidgetItem(QStringLiteral("System %1").arg(r + 1));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(r == 1 ? Qt::Checked : Qt::Unchecked);
        table.setItem(r, 0, item);
    }
    table.setAlternatingRowColors(true);
    const QImage image = Grab(table);
    for (int r = 0; r < 3; ++r) {
        const QRect cell = table.visualRect(table.model()->index(r, 0))
                               .translated(table.viewport()->mapTo(&table, QPoint(0, 0)));
        QStyleOptionViewItem option;
        option.initFrom(table.viewport());
        option.rect = cell;
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            table.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &table);
        const QColor back = Pixel(image, QPoint(cell.right() - 2, cell.top() + 2));
        EXPECT_GE(EdgeContrast(image, box, back), kMark) << "row " << r;
    }
}

TEST_P(ThemeReadability, KeyboardFocusIsMarkedPlainly)
{
    IndicatorDialog d;
    auto* button = new QPushButton(QStringLiteral("Recalculate"));
    auto* field = new QLineEdit(QStringLiteral("100000"));
    d.window.layout()->addWidget(button);
    d.window.layout()->addWidget(field);
    d.window.show();
    d.window.activateWindow();
    QApplication::setActiveWindow(&d.window);
    d.window.setAttribute(Qt::WA_KeyboardFocusChange);
    QApplication::processEvents();
    for (QAbstractButton* b : std::vector<QAbstractButton*>{d.onWindow, d.radioOnPage}) {
        d.tabs->setCurrentIndex(0);
        b->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(b->hasFocus());
        const QImage image = Grab(d.window);
        const QColor back = BackgroundRightOf(image, b, &d.window);
        const QRect focus = FocusRect(b, &d.window);
        EXPECT_GE(EdgeContrast(image, focus, back), kMark) << b->text().toStdString();
        EXPECT_GE(EdgeContrast(image, IndicatorRect(b, &d.window), back), kMark)
            << b->text().toStdString() << " indicator";
    }
    // Buttons and fields: the pixels that focus changes, against the window.
    for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(field)}) {
        d.onWindow->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage before = Grab(d.window);
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage after = Grab(d.window);
        const QRect r(w->mapTo(&d.window, QPoint(0, 0)), w->size());
        const QColor back = BackgroundRightOf(before, d.onWindow, &d.window);
        int marked = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y) &&
                    Contrast(after.pixelColor(x, y), back) >= kMark)
                    ++marked;
        // Most of the control's outline.
        EXPECT_GE(marked, r.width() + r.height()) << w->metaObject()->className();
    }
}

TEST_P(ThemeReadability, GreyedButtonsLookGreyed)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* live = new QPushButton(QStringLiteral("Apply"));
    auto* greyed = new QPushButton(QStringLiteral("Apply"));
    greyed->setEnabled(false);
    auto* liveBox = new QCheckBox(QStringLiteral("Grid"));
    auto* greyedBox = new QCheckBox(QStringLiteral("Grid"));
    greyedBox->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(live), static_cast<QWidget*>(greyed),
                       static_cast<QWidget*>(liveBox), static_cast<QWidget*>(greyedBox)})
        layout->addWidget(w);
    layout->addStretch();
    const QImage image = Grab(window);
    auto textContrast = [&](QPushButton* b) {
        const QRect r(b->mapTo(&window, QPoint(0, 0)), b->size());
        const QColor face = Pixel(image, QPoint(r.left() + 4, r.center().y()));
        return StrongestIn(image, r.adjusted(6, 4, -6, -4), face);
    };
    EXPECT_GE(textContrast(live) / textContrast(greyed), 1.8);
    const QColor back = BackgroundRightOf(image, greyedBox, &window);
    auto boxContrast = [&](QCheckBox* b) {
        return EdgeContrast(image, IndicatorRect(b, &window), back);
    };
    EXPECT_GE(boxContrast(liveBox) / boxContrast(greyedBox), 1.3);
}

// The label of a live push button against its face: plain, the default
// button of a dialog with and without the focus, and under the pointer. The
// face is a gradient, so the label's core is held against the lightest face
// beside the rows of text.
TEST_P(ThemeReadability, EnabledButtonLabelsRead)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* plain = new QPushButton(QStringLiteral("Apply"));
    auto* byDefault = new QPushButton(QStringLiteral("OK"));
    byDefault->setDefault(true);
    auto* focusedDefault = new QPushButton(QStringLiteral("Save"));
    focusedDefault->setDefault(true);
    auto* pointed = new QPushButton(QStringLiteral("Close"));
    const std::vector<QPushButton*> buttons = {plain, byDefault, focusedDefault, pointed};
    for (QPushButton* b : buttons)
        layout->addWidget(b);
    layout->addStretch();
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    focusedDefault->setFocus(Qt::TabFocusReason);
    // As the window system marks the widget the pointer is over: a window
    // left open by another test may lie over this one where the pointer is.
    pointed->setAttribute(Qt::WA_UnderMouse);
    QApplication::processEvents();
    ASSERT_TRUE(focusedDefault->hasFocus());
    const QImage image = Grab(window);
    for (QPushButton* b : buttons) {
        const QRect r(b->mapTo(&window, QPoint(0, 0)), b->size());
        const int half = b->fontMetrics().height() / 2;
        const QRect label(r.left() + 6, r.center().y() - half, r.width() - 12, 2 * half + 1);
        double weakest = 21.0;
        for (int y = r.center().y() - half; y <= r.center().y() + half; ++y) {
            const QColor face = Pixel(image, QPoint(r.left() + 4, y));
            weakest = std::min(weakest, StrongestIn(image, label, face));
        }
        EXPECT_GE(weakest, kText) << b->text().toStdString();
    }
}

// The frame's own bars: the menu bar, a menu, the document tabs and the
// pane caption, each text against what it stands on.
TEST_P(ThemeReadability, FrameBarsRead)
{
    QMainWindow frame;
    QMenu* file = frame.menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Open..."));
    auto* tabs = new QTabBar;
    tabs->addTab(QStringLiteral("futures_tab.keq"));
    tabs->addTab(QStringLiteral("Breakout NQ.keq"));
    tabs->setDocumentMode(true);
    auto* central = new QWidget;
    auto* v = new QVBoxLayout(central);
    v->addWidget(tabs);
    v->addStretch();
    frame.setCentralWidget(central);
    auto* dock = new QDockWidget(QStringLiteral("Performance Summary"));
    dock->setWidget(new QLabel(QStringLiteral("Net Profit")));
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    frame.resize(640, 300);
    const QImage image = Grab(frame);

    const QRect menuBar(frame.menuBar()->mapTo(&frame, QPoint(0, 0)), frame.menuBar()->size());
    const QRect fileItem =
        frame.menuBar()->actionGeometry(file->menuAction()).translated(menuBar.topLeft());
    const QColor barBack = Pixel(image, QPoint(menuBar.right() - 4, menuBar.center().y()));
    EXPECT_GE(StrongestIn(image, fileItem, barBack), kText) << "menu bar";

    for (int i = 0; i < 2; ++i) {
        const QRect tab = tabs->tabRect(i).translated(tabs->mapTo(&frame, QPoint(0, 0)));
        const QColor tabBack = Pixel(image, QPoint(tab.left() + 3, tab.center().y()));
        EXPECT_GE(StrongestIn(image, tab.adjusted(6, 3, -6, -3), tabBack), kText) << "tab " << i;
    }

    const QPoint dockTop = dock->mapTo(&frame, QPoint(0, 0));
    const QRect caption(dockTop, QSize(dock->width(), dock->widget()->y()));
    const QColor captionBack = Pixel(image, QPoint(caption.right() - 30, caption.center().y()));
    EXPECT_GE(StrongestIn(image, caption.adjusted(2, 0, -40, 0), captionBack), kText)
        << "pane caption";

    QImage menu = file->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect item = file->actionGeometry(file->actions().first());
    const QColor menuBack = Pixel(menu, QPoint(item.right() - 3, item.center().y()));
    EXPECT_GE(StrongestIn(menu, item, menuBack), kText) << "menu";
    // The popup's edge stands from the window it opens over.
    EXPECT_GE(EdgeContrast(menu, menu.rect(), role(QPalette::Window)), kMark) << "menu edge";
}

// The arrows that open and close a tree's branches, as the summary pane
// has them, against the rows.
TEST_P(ThemeReadability, TreeArrowsStandFromTheRows)
{
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.resize(300, 160);
    auto* open = new QTreeWidgetItem(&tree, {QStringLiteral("futures_tab.keq")});
    new QTreeWidgetItem(open, {QStringLiteral("Net Profit")});
    auto* closed = new QTreeWidgetItem(&tree, {QStringLiteral("Futures portfolio.keqport")});
    new QTreeWidgetItem(closed, {QStringLiteral("Net Profit")});
    open->setExpanded(true);
    const QImage image = Grab(tree);
    const QColor back = role(QPalette::Base);
    for (QTreeWidgetItem* item : {open, closed}) {
        const QRect row =
            tree.visualItemRect(item).translated(tree.viewport()->mapTo(&tree, QPoint(0, 0)));
        // The branch lies in the indentation left of the item's text.
        const QRect branch(row.left() - tree.indentation(), row.top(), tree.indentation(),
                           row.height());
        EXPECT_GE(StrongestIn(image, branch, back), kMark) << item->text(0).toStdString();
    }
}

std::string ThemeName(const ::testing::TestParamInfo<int>& info)
{
    return "Theme" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(AllThemes, ThemeReadability, ::testing::Range(106, 119), ThemeName);

} // namespace

namespace {

// Every live button of the main toolbar shows its picture plainly on the
// toolbar, in every theme chosen from the View menu. The pictures are the
// desktop's or the style's own (a white page, a yellow folder), so they are
// held to being plainly there rather than to the 3:1 of a mark: the style's
// black question mark stood 1.3:1 from the dark toolbars.
constexpr double kPicture = 2.0;

TEST(ThemeToolbarIcons, StandFromTheToolbarInEveryTheme)
{
    keq::test::QuietGuiApp gui;
    keq::app::MainFrame* frame = gui.app().mainFrame();
    frame->resize(1000, 600);
    frame->show();
    QToolBar* bar = frame->mainToolbar();
    ASSERT_NE(bar, nullptr);
    for (int theme = keq::cmd::kThemeFirst; theme <= keq::cmd::kThemeLast; ++theme) {
        frame->routeCommand(theme);
        keq::test::QuietGuiApp::settle();
        const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int checked = 0;
        for (QAction* action : bar->actions()) {
            QWidget* button = bar->widgetForAction(action);
            if (action->isSeparator() || action->icon().isNull() || !action->isEnabled() ||
                !button || !button->isVisible())
                continue;
            const QRect r(button->mapTo(bar, QPoint(0, 0)), button->size());
            // The toolbar just beside the button, at its middle height.
            const QColor back = Pixel(image, QPoint(r.left() - 1, r.center().y()));
            EXPECT_GE(StrongestIn(image, r.adjusted(2, 2, -2, -2), back), kPicture)
                << "theme " << theme << ": " << action->text().toStdString();
            ++checked;
        }
        EXPECT_GT(checked, 5) << "theme " << theme;
    }
    frame->routeCommand(keq::ui::kDefaultThemeCommand);
}

} // namespace
