#pragma once
// The application's style: Fusion, with the check boxes, radio buttons and
// focus marks drawn in colours that stand out from what lies behind them in
// every theme. Fusion derives their outlines from the window colour, which
// leaves an unticked box all but invisible on a dark or a white window.
// The current tab of the document group that holds the active document
// carries a bar in the highlight colour, so that of the groups' current
// tabs, the one commands go to shows.
#include <QColor>
#include <QProxyStyle>

class QPalette;

namespace keq::ui {

class ThemeStyle final : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

    // What Fusion fills tab pages and the current tab with.
    static QColor TabPageColour(const QPalette& palette);
    // The outline of an indicator on the window or a tab page, or, for
    // `itemView`, on a list's rows.
    static QColor IndicatorOutline(const QPalette& palette, bool itemView);
    // The colour of focus marks on the window and tab pages, or, for
    // `itemView`, on a list's rows.
    static QColor FocusColour(const QPalette& palette, bool itemView);

private:
    void drawIndicator(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       bool itemView) const;
};

} // namespace keq::ui
