/*
 * Paints Fusion's controls through a proxy, redrawing or recolouring the indicators, focus marks,
 * menu edges and active-group tab so that they reach a contrast ratio against what lies behind
 * them. The colours come from the static helpers TabPageColour, IndicatorOutline and FocusColour.
 * Each walks a start colour toward the palette's strongest text colour with Reaching until every
 * background clears kOutlineContrast. drawPrimitive paints check boxes and radio buttons itself in
 * drawIndicator. For focused buttons, line edits, spin boxes and combo boxes, Fusion gets a copy
 * of the option whose highlight WithFocusOutline has tuned. drawControl adds a bar to the current
 * tab of the bar TabGroups marks through its property.
 */
#include "framework/theme_style.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

#include "framework/tab_groups.h"
#include "framework/themes.h"

namespace keq::ui {

namespace {

// Outlines aim a little above the 3:1 the rules ask, so that the edge
// pixels a rounded outline shares with the background still make it.
constexpr double kOutlineContrast = 3.6;

// Of the palette's text colours, the one that stands best from all of
// `backgrounds`: the direction in which an outline darkens or lightens.
QColor StrongestText(const QPalette& p, std::initializer_list<QColor> backgrounds)
{
    // Candidates are tried in order and only a strictly better worst ratio replaces the best, so
    // on a tie the palette's own colours win over plain black or white.
    QColor best;
    double bestRatio = -1.0;
    for (const QColor& c : {p.color(QPalette::WindowText), p.color(QPalette::Text),
                            QColor(Qt::black), QColor(Qt::white)}) {
        // Starts at 21 so the smallest ratio over the backgrounds decides. With no backgrounds it
        // stays 21 and the window text colour is chosen.
        double worst = 21.0;
        for (const QColor& b : backgrounds)
            worst = std::min(worst, Contrast(c, b));
        if (worst > bestRatio) {
            bestRatio = worst;
            best = c;
        }
    }
    return best;
}

bool KeyboardFocus(const QStyleOption* option)
{
    // Both flags are required, so a mouse click that focuses a box leaves its outline in the plain
    // colour.
    return (option->state & QStyle::State_HasFocus) &&
        (option->state & QStyle::State_KeyboardFocusChange);
}

// Fusion outlines a focused button, field, list box or spin box in its
// highlight darkened by a quarter, held to a lightness of 160.
QColor FusionFocusOutline(const QColor& highlight)
{
    QColor outline = highlight.darker(125);
    if (outline.value() > 160)
        outline.setHsl(outline.hue(), outline.saturation(), 160);
    return outline;
}

// A copy of the option whose highlight gives that outline the contrast of
// the other focus marks.
template <class Option>
Option WithFocusOutline(const Option& option)
{
    const QPalette& p = option.palette;
    const QColor window = p.color(QPalette::Window), page = ThemeStyle::TabPageColour(p);
    const QColor target = ThemeStyle::FocusColour(p, false);
    const QColor away = StrongestText(p, {window, page});
    // Lightening by 125 first lets Fusion's darkening by 125 land near the target. Each failing
    // step mixes a further twentieth toward `away`, so step 5 starts from a quarter of the way.
    // The test runs on the outline Fusion will actually draw, including its lightness cap. If no
    // step passes, the loop ends with the fully mixed colour, lightened.
    QColor highlight = target.lighter(125);
    for (int step = 1; step <= 20; ++step) {
        const QColor outline = FusionFocusOutline(highlight);
        if (Contrast(outline, window) >= kOutlineContrast &&
            Contrast(outline, page) >= kOutlineContrast)
            break;
        highlight = Mix(target, away, step / 20.0).lighter(125);
    }
    // Only the copy's Highlight changes. Everything else Fusion draws from that role for the
    // control sees the tuned colour too.
    Option copy(option);
    copy.palette.setColor(QPalette::Highlight, highlight);
    return copy;
}

} // namespace

// QProxyStyle takes ownership of the Fusion style passed to it.
ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

QColor ThemeStyle::TabPageColour(const QPalette& palette)
{
    // Fusion's button colour, lightened by how dark it is and a quarter
    // less saturated, then 4 % lighter.
    QColor c = palette.color(QPalette::Button);
    // Example: a button of 0x3F3F46 has a grey of 64, so (180 − 64) / 6 = 19 gives lighter(119). A
    // light 0xF3F3F3 (grey 243) gives a negative step, held to 1, so lighter(101).
    const int grey = qGray(c.rgb());
    c = c.lighter(100 + std::max(1, (180 - grey) / 6));
    c.setHsv(c.hue(), static_cast<int>(c.saturation() * 0.75), c.value());
    return c.lighter(104);
}

QColor ThemeStyle::IndicatorOutline(const QPalette& p, bool itemView)
{
    // Starting from the background itself yields the least departure from it that still clears the
    // ratio. Rows alternate, so both Base and AlternateBase must pass.
    if (itemView) {
        const QColor base = p.color(QPalette::Base), alternate = p.color(QPalette::AlternateBase);
        return Reaching(base, StrongestText(p, {base, alternate}), {base, alternate},
                        kOutlineContrast);
    }
    const QColor window = p.color(QPalette::Window), page = TabPageColour(p);
    return Reaching(window, StrongestText(p, {window, page}), {window, page}, kOutlineContrast);
}

QColor ThemeStyle::FocusColour(const QPalette& p, bool itemView)
{
    // Starting from the highlight keeps the theme's hue as long as it reaches the ratio, and leans
    // toward the text colour only as far as needed.
    const QColor highlight = p.color(QPalette::Highlight);
    if (itemView) {
        const QColor base = p.color(QPalette::Base), alternate = p.color(QPalette::AlternateBase);
        return Reaching(highlight, StrongestText(p, {base, alternate}), {base, alternate},
                        kOutlineContrast);
    }
    const QColor window = p.color(QPalette::Window), page = TabPageColour(p);
    return Reaching(highlight, StrongestText(p, {window, page}), {window, page}, kOutlineContrast);
}

void ThemeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    // Fusion paints the tab first and the bar goes on top. Tab bars without the property read it
    // as false, so tabs outside the document groups never get a bar.
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_TabBarTabShape || !widget || !(option->state & State_Selected) ||
        !widget->property(TabGroups::kActiveGroupProperty).toBool())
        return;
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    if (!tab)
        return;
    // The bar runs along the tab's outer edge, away from the document.
    constexpr int kBar = 3;
    const QRect r = option->rect;
    QRect bar;
    // The shape gives the edge. Example: a South tab at top 0 and height 24 has bottom 23, so the
    // bar covers rows 21 to 23. North and any other shape take the top edge.
    switch (tab->shape) {
        case QTabBar::RoundedSouth:
        case QTabBar::TriangularSouth:
            bar = QRect(r.left(), r.bottom() - kBar + 1, r.width(), kBar);
            break;
        case QTabBar::RoundedWest:
        case QTabBar::TriangularWest:
            bar = QRect(r.left(), r.top(), kBar, r.height());
            break;
        case QTabBar::RoundedEast:
        case QTabBar::TriangularEast:
            bar = QRect(r.right() - kBar + 1, r.top(), kBar, r.height());
            break;
        default:
            bar = QRect(r.left(), r.top(), r.width(), kBar);
            break;
    }
    painter->fillRect(bar, option->palette.color(QPalette::Highlight));
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const
{
    switch (element) {
        case PE_IndicatorCheckBox:
        case PE_IndicatorRadioButton:
            // Indicators on windows and tab pages are measured against Window and the tab page; an
            // item view's check goes through with Base and AlternateBase.
            drawIndicator(element, option, painter, false);
            return;
        case PE_IndicatorItemViewItemCheck:
            drawIndicator(PE_IndicatorCheckBox, option, painter, true);
            return;
        case PE_FrameFocusRect: {
            // A focus gained by the mouse draws no rectangle at all.
            if (!(option->state & State_KeyboardFocusChange))
                return;
            const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
            const bool onRow = qobject_cast<const QAbstractItemView*>(widget) != nullptr;
            QColor colour = FocusColour(option->palette, onRow);
            // The row colour is replaced only when it falls below kMarkContrast on the selection
            // background given in the option. The new colour then starts from that background.
            if (onRow && focus && (option->state & State_Selected) &&
                focus->backgroundColor.isValid() &&
                Contrast(colour, focus->backgroundColor) < kMarkContrast) {
                // A selected row: the mark stands on the highlight.
                const QColor back = focus->backgroundColor;
                colour = Reaching(back, StrongestText(option->palette, {back}), {back},
                                  kOutlineContrast);
            }
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(QPen(colour, 1));
            painter->setBrush(Qt::NoBrush);
            // A 1-pixel pen without antialiasing covers one pixel beyond the right and bottom
            // edges; shrinking by one keeps the mark inside the option's rect.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        case PE_IndicatorBranch:
            // Fusion draws a tree's arrows in the window text colour, on
            // the rows' own background: light on white in the themes whose
            // frame is dark and whose lists are white.
            if (qobject_cast<const QAbstractItemView*>(widget)) {
                QStyleOption onRows(*option);
                onRows.palette.setColor(QPalette::WindowText,
                                        option->palette.color(QPalette::Text));
                QProxyStyle::drawPrimitive(element, &onRows, painter, widget);
                return;
            }
            break;
        case PE_PanelMenu:
        case PE_FrameMenu: {
            // Fusion's edge is the window colour darkened a little, which a
            // popup on a dark window all but loses: it stands as the
            // indicators' outline does.
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            // Drawn after Fusion's panel, so this outline covers Fusion's edge on the outermost
            // ring of pixels.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(QPen(IndicatorOutline(option->palette, false), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        case PE_PanelButtonCommand:
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
                button && (button->state & State_HasFocus)) {
                const QStyleOptionButton focused = WithFocusOutline(*button);
                QProxyStyle::drawPrimitive(element, &focused, painter, widget);
                if (button->features & QStyleOptionButton::DefaultButton) {
                    // Fusion tints a default button's face with the
                    // highlight too; the one lightened for the outline
                    // would lighten the face under a light label. Only
                    // the outline takes it.
                    painter->save();
                    // IntersectClip keeps any clip already set. The inset leaves the edge from the
                    // tuned pass and repaints only the inside with the untouched option.
                    painter->setClipRect(option->rect.adjusted(2, 3, -2, -2), Qt::IntersectClip);
                    QProxyStyle::drawPrimitive(element, option, painter, widget);
                    painter->restore();
                }
                return;
            }
            // Buttons without focus fall through to the plain Fusion drawing with the original
            // option.
            break;
        case PE_FrameLineEdit:
            if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
                frame && (frame->state & State_HasFocus)) {
                const QStyleOptionFrame focused = WithFocusOutline(*frame);
                QProxyStyle::drawPrimitive(element, &focused, painter, widget);
                return;
            }
            break;
        default:
            break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const
{
    if (option->state & State_HasFocus) {
        // qstyleoption_cast checks the option's type, so only spin boxes and combo boxes get the
        // tuned highlight. Other focused complex controls pass through unchanged.
        if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
            const QStyleOptionSpinBox focused = WithFocusOutline(*spin);
            QProxyStyle::drawComplexControl(control, &focused, painter, widget);
            return;
        }
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            const QStyleOptionComboBox focused = WithFocusOutline(*combo);
            QProxyStyle::drawComplexControl(control, &focused, painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void ThemeStyle::drawIndicator(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, bool itemView) const
{
    const QPalette& p = option->palette;
    const bool enabled = option->state & State_Enabled;
    // The background serves only the disabled fade below.
    const QColor back = itemView ? p.color(QPalette::Base) : p.color(QPalette::Window);
    QColor outline = IndicatorOutline(p, itemView);
    // Item views draw their own focus rectangle on the row, so only indicators off item views take
    // the focus colour.
    if (KeyboardFocus(option) && !itemView)
        outline = FocusColour(p, false);
    QColor fill = p.color(QPalette::Base);
    // A pressed box darkens or lightens 15 % toward the text colour.
    if (option->state & State_Sunken)
        fill = Mix(fill, p.color(QPalette::Text), 0.15);
    const QColor mark = p.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    if (!enabled) {
        // Half way to the background, box and outline alike.
        outline = Mix(outline, back, 0.5);
        fill = Mix(fill, back, 0.5);
    }

    painter->save();
    if (element == PE_IndicatorRadioButton) {
        // The half-pixel inset puts the antialiased 1-pixel pen on pixel centres inside the rect.
        const QRectF circle = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(outline, 1));
        painter->setBrush(fill);
        painter->drawEllipse(circle);
        if (option->state & State_On) {
            // Example: a 13-pixel rect gives a circle 12 wide, so the dot's radius is 2.64.
            const double r = circle.width() * 0.22;
            painter->setPen(Qt::NoPen);
            painter->setBrush(mark);
            painter->drawEllipse(circle.center(), r, r);
        }
    } else {
        const QRect box = option->rect.adjusted(0, 0, -1, -1);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(outline, 1));
        painter->setBrush(fill);
        painter->drawRect(box);
        // Example: for a 13-pixel rect the box spans 0 to 12, and the tick area spans 3 to 10 on
        // each axis.
        const QRectF inside = QRectF(box).adjusted(3, 3, -2, -2);
        if (option->state & State_NoChange) {
            // State_NoChange (partly checked) shows a filled square rather than a tick; it is
            // tested first, so it wins over State_On.
            painter->fillRect(inside.adjusted(0.5, 0.5, -0.5, -0.5), mark);
        } else if (option->state & State_On) {
            painter->setRenderHint(QPainter::Antialiasing, true);
            // Example: a box 12 wide gives a pen of 12 / 7 ≈ 1.71. Boxes under 11 wide stay at
            // 1.5.
            QPen pen(mark, std::max(1.5, box.width() / 7.0));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            QPainterPath tick;
            // The tick runs from the left edge at 55 % down, to 38 % across near the bottom, then
            // up to the right edge at 10 % from the top.
            tick.moveTo(inside.left(), inside.top() + inside.height() * 0.55);
            tick.lineTo(inside.left() + inside.width() * 0.38,
                        inside.bottom() - inside.height() * 0.05);
            tick.lineTo(inside.right(), inside.top() + inside.height() * 0.1);
            painter->strokePath(tick, pen);
        }
    }
    painter->restore();
}

} // namespace keq::ui
