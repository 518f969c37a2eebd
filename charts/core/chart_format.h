#pragma once
// The stored appearance of a document's equity chart: title, fonts,
// visibility flags, curve colours and widths, scale, plot and equity type,
// and the size-panel split. `KEQ2ChartFormat` belongs to the market-system
// document, `PortChartFormat` (two more fields) to the portfolio document.
//
// Both are read and written only inside their document's Serialize, after
// the document has put its version into the archive's object schema. They
// write the current layout always and read every version a document
// accepts, filling defaults for what older versions lack. A record that
// ends early or holds an impossible plot or equity type throws
// ArchiveException; the fields read before keep their values.
//
// Colours are COLORREF values 0x00BBGGRR. Widths are in chart units of
// 1/1440 inch (30 is 2 pixels at 96 dpi). Point sizes and widths are kept
// as stored; the chart that draws with them bounds them.
#include <cstdint>
#include <string>

namespace keq {

class Archive;
class Sequence;

using ColorRef = uint32_t;

constexpr ColorRef MakeColorRef(int red, int green, int blue)
{
    return static_cast<ColorRef>(red & 0xFF) | (static_cast<ColorRef>(green & 0xFF) << 8) |
        (static_cast<ColorRef>(blue & 0xFF) << 16);
}

// Each of red, green and blue becomes 255 - value; the high byte is 0.
// 0x800000 -> 0x7FFFFF.
constexpr ColorRef ComplementColor(ColorRef color)
{
    return ~color & 0x00FFFFFFu;
}

// Automatic chart titles.
inline constexpr const char* kMarketSystemStartTitle =
    "TO START: Enter, create, or import trades or open .keq file";
inline constexpr const char* kEquityCurveTitle =
    "Equity Curve (Edit this title with View->Format Chart)";
inline constexpr const char* kPortfolioStartTitle =
    "TO START: Define portfolio in Setup or open .keqport file";

// Plot types and equity types as stored.
enum ChartPlotType : int32_t {
    kPlotByTrade = 0,
    kPlotByDay = 1,
    kPlotByWeek = 2,
    kPlotByMonth = 3,
    kPlotByYear = 4,
};
enum ChartEquityType : int32_t {
    kEquitySequence = 0,
    kEquityMonteCarlo = 1,
};

class KEQ2ChartFormat {
public:
    KEQ2ChartFormat() = default;
    virtual ~KEQ2ChartFormat() = default;
    KEQ2ChartFormat(const KEQ2ChartFormat&) = default;
    // Copies every field of this class, title and faces included; a
    // PortChartFormat assigned through this keeps its own two fields, which
    // is how the format sheet backs a record up and restores it.
    KEQ2ChartFormat& operator=(const KEQ2ChartFormat&) = default;

    // The title, first brought up to date while autoTitle is 1: the start
    // hint for an empty trade order, else the equity-curve title.
    const std::string& GetTitle(const Sequence& sequence);
    void GetFontFaces(std::string& labelFaceOut, std::string& titleFaceOut) const;

    // Writes the 25 items, or reads the items the version in the archive's
    // object schema holds:
    //   v > 31100          items 1-24, and 25 when v > 32000
    //   30000 <= v <= 31100 items 1-24
    //   v == 20000         items 1-15 and 17-22; no new highs, plot by
    //                      trade, new-high colour = complement of equity
    //   other v < 30000    items 1-13; the ideal curve takes the equity
    //                      curve's colour and width, autoTitle, showIdeal
    //                      and fillArea 0, new-high colour = complement
    // Fields a version lacks keep their values.
    virtual void Serialize(Archive& ar);

    int32_t labelPointSize = 9;
    int32_t titlePointSize = 9;
    std::string title;
    std::string labelFace = "Arial";
    std::string titleFace = "Arial";
    int32_t showGrid = 1;
    int32_t showMarkers = 1;
    ColorRef equityColor = 0x800000;
    ColorRef sizeColor = 0x808080;
    ColorRef maColor = 0x00FF00;
    int32_t maWidth = 30;
    int32_t showMovingAverage = 0;
    int32_t equityWidth = 30;
    int32_t autoTitle = 1;
    int32_t logScale = 0;
    int32_t userSplit = 0;
    // Stored with every record but used only while userSplit is 1; 0 until
    // a divider drag sets it, so that saving the same document twice gives
    // the same bytes.
    int32_t splitHeight = 0;
    int32_t showIdeal = 1;
    ColorRef idealColor = 0x0000FF;
    int32_t idealWidth = 30;
    int32_t fillArea = 1;
    int32_t showNewHighs = 0;
    int32_t plotType = kPlotByTrade;
    ColorRef newHighColor = 0x808080;
    int32_t equityType = kEquitySequence;

protected:
    // Stored items 1 to 25, in stored order (which is not the field order):
    // 1 labelPointSize, 2 titlePointSize, 3 title, 4 labelFace, 5 titleFace,
    // 6 showGrid, 7 showMarkers, 8 equityColor, 9 sizeColor,
    // 10 showMovingAverage, 11 maColor, 12 equityWidth, 13 maWidth,
    // 14 autoTitle, 15 logScale, 16 plotType, 17 userSplit, 18 splitHeight,
    // 19 showIdeal, 20 idealColor, 21 idealWidth, 22 fillArea,
    // 23 showNewHighs, 24 newHighColor, 25 equityType.
    void StoreItems(Archive& ar, int first, int last) const;
    void LoadItems(Archive& ar, int first, int last);

private:
    void StoreItem(Archive& ar, int item) const;
    void LoadItem(Archive& ar, int item);
};

class PortChartFormat : public KEQ2ChartFormat {
public:
    PortChartFormat() = default;
    PortChartFormat(const PortChartFormat&) = default;
    PortChartFormat& operator=(const PortChartFormat&) = default;
    using KEQ2ChartFormat::operator=;

    // The title rule of the base with the portfolio's start hint; the
    // sequence is the portfolio's combined one. Hides the base's on purpose:
    // each document calls the rule of its own kind.
    const std::string& GetTitle(const Sequence& combined);

    // Writes items 1-25, plotPortfolio, plottedSystem. Reads:
    //   v > 35000            items 1-25, plotPortfolio, plottedSystem
    //   31101 <= v <= 35000  items 1-22, plotPortfolio, plottedSystem,
    //                        items 23-24, and 25 when v > 32000
    //   30000 <= v <= 31100  items 1-22, plotPortfolio, plottedSystem,
    //                        items 23-24
    // Portfolio documents begin at 30000: an older version throws.
    // plottedSystem is stored as found; the document checks it against its
    // members before using it.
    void Serialize(Archive& ar) override;

    int32_t plotPortfolio = 1;
    int32_t plottedSystem = 0;
};

} // namespace keq
