/*
 * Reads and writes the chart-format records one numbered item at a time: StoreItem and LoadItem
 * each map an item number from 1 to 25 to one archive call, and StoreItems and LoadItems walk a
 * closed range of numbers. Serialize picks those ranges from the version in the archive's object
 * schema, then fills defaults for what an older layout lacks. PortChartFormat reuses the same
 * ranges to read its two extra fields at whatever position a version placed them. Both GetTitle
 * methods share one helper that rewrites the title only while autoTitle is 1.
 */
#include "charts/core/chart_format.h"

#include "platform/archive.h"
#include "trades/sequence.h"

namespace keq {

namespace {

// The highest item number. Storing always writes items 1 to this, so a new item needs a case in
// both switches and a higher value here.
constexpr int kLastItem = 25;

// Assigns into the caller's title and returns a reference to it. Any autoTitle other than 1 leaves
// the user's title untouched. With autoTitle 1 and an order length of 0 the result is startText.
const std::string& UpdateTitle(std::string& title, int32_t autoTitle, const Sequence& sequence,
                               const char* startText)
{
    if (autoTitle == 1)
        title = sequence.GetOrderLength() == 0 ? startText : kEquityCurveTitle;
    return title;
}

// A plot or equity type outside its list cannot come from a saved chart;
// the charts index by it, so such a record counts as damaged.
int32_t ReadChoice(Archive& ar, int32_t last, const char* what)
{
    const int32_t v = ar.readInt32();
    // The range is inclusive. A stored plot type of 5 against kPlotByYear (4) throws, while 0
    // through 4 pass.
    if (v < 0 || v > last)
        throw ArchiveException(ArchiveException::Cause::BadSchema,
                               std::string("chart format: impossible ") + what);
    return v;
}

} // namespace

const std::string& KEQ2ChartFormat::GetTitle(const Sequence& sequence)
{
    return UpdateTitle(title, autoTitle, sequence, kMarketSystemStartTitle);
}

void KEQ2ChartFormat::GetFontFaces(std::string& labelFaceOut, std::string& titleFaceOut) const
{
    labelFaceOut = labelFace;
    titleFaceOut = titleFace;
}

// An item number outside 1 to 25 writes nothing. Colours go through the unsigned writer; flags,
// sizes and widths go through the signed one.
void KEQ2ChartFormat::StoreItem(Archive& ar, int item) const
{
    switch (item) {
        case 1:
            ar.writeInt32(labelPointSize);
            break;
        case 2:
            ar.writeInt32(titlePointSize);
            break;
        case 3:
            ar.writeString(title);
            break;
        case 4:
            ar.writeString(labelFace);
            break;
        case 5:
            ar.writeString(titleFace);
            break;
        case 6:
            ar.writeInt32(showGrid);
            break;
        case 7:
            ar.writeInt32(showMarkers);
            break;
        case 8:
            ar.writeUInt32(equityColor);
            break;
        case 9:
            ar.writeUInt32(sizeColor);
            break;
        case 10:
            ar.writeInt32(showMovingAverage);
            break;
        case 11:
            ar.writeUInt32(maColor);
            break;
        case 12:
            ar.writeInt32(equityWidth);
            break;
        case 13:
            ar.writeInt32(maWidth);
            break;
        case 14:
            ar.writeInt32(autoTitle);
            break;
        case 15:
            ar.writeInt32(logScale);
            break;
        case 16:
            ar.writeInt32(plotType);
            break;
        case 17:
            ar.writeInt32(userSplit);
            break;
        case 18:
            ar.writeInt32(splitHeight);
            break;
        case 19:
            ar.writeInt32(showIdeal);
            break;
        case 20:
            ar.writeUInt32(idealColor);
            break;
        case 21:
            ar.writeInt32(idealWidth);
            break;
        case 22:
            ar.writeInt32(fillArea);
            break;
        case 23:
            ar.writeInt32(showNewHighs);
            break;
        case 24:
            ar.writeUInt32(newHighColor);
            break;
        case 25:
            ar.writeInt32(equityType);
            break;
        default:
            break;
    }
}

// Each case must read the same type that StoreItem writes for that number, or every later item is
// misread. Only items 16 and 25 are checked against their lists; the rest are taken as found.
void KEQ2ChartFormat::LoadItem(Archive& ar, int item)
{
    switch (item) {
        case 1:
            labelPointSize = ar.readInt32();
            break;
        case 2:
            titlePointSize = ar.readInt32();
            break;
        case 3:
            title = ar.readString();
            break;
        case 4:
            labelFace = ar.readString();
            break;
        case 5:
            titleFace = ar.readString();
            break;
        case 6:
            showGrid = ar.readInt32();
            break;
        case 7:
            showMarkers = ar.readInt32();
            break;
        case 8:
            equityColor = ar.readUInt32();
            break;
        case 9:
            sizeColor = ar.readUInt32();
            break;
        case 10:
            showMovingAverage = ar.readInt32();
            break;
        case 11:
            maColor = ar.readUInt32();
            break;
        case 12:
            equityWidth = ar.readInt32();
            break;
        case 13:
            maWidth = ar.readInt32();
            break;
        case 14:
            autoTitle = ar.readInt32();
            break;
        case 15:
            logScale = ar.readInt32();
            break;
        case 16:
            plotType = ReadChoice(ar, kPlotByYear, "plot type");
            break;
        case 17:
            userSplit = ar.readInt32();
            break;
        case 18:
            splitHeight = ar.readInt32();
            break;
        case 19:
            showIdeal = ar.readInt32();
            break;
        case 20:
            idealColor = ar.readUInt32();
            break;
        case 21:
            idealWidth = ar.readInt32();
            break;
        case 22:
            fillArea = ar.readInt32();
            break;
        case 23:
            showNewHighs = ar.readInt32();
            break;
        case 24:
            newHighColor = ar.readUInt32();
            break;
        case 25:
            equityType = ReadChoice(ar, kEquityMonteCarlo, "equity type");
            break;
        default:
            break;
    }
}

// Items go out in ascending number order, which is the byte order of the record. A range with
// first greater than last writes nothing.
void KEQ2ChartFormat::StoreItems(Archive& ar, int first, int last) const
{
    for (int item = first; item <= last; ++item)
        StoreItem(ar, item);
}

void KEQ2ChartFormat::LoadItems(Archive& ar, int first, int last)
{
    for (int item = first; item <= last; ++item)
        LoadItem(ar, item);
}

void KEQ2ChartFormat::Serialize(Archive& ar)
{
    // Storing ignores the schema version and always writes the full current layout.
    if (ar.isStoring()) {
        StoreItems(ar, 1, kLastItem);
        return;
    }
    const int version = ar.objectSchema();
    // For example, version 32500 reads items 1 to 24 and then 25. Version 31500 reads 1 to 24
    // only, so equityType keeps its value. Version 31100 itself falls to the next branch.
    if (version > 31100) {
        LoadItems(ar, 1, 24);
        if (version > 32000)
            LoadItem(ar, 25);
    } else if (version >= 30000) {
        LoadItems(ar, 1, 24);
    } else if (version == 20000) {
        // The 20000 layout has no item 16, so item 17 is read right after 15. It also has no items
        // 23 and 24.
        LoadItems(ar, 1, 15);
        LoadItems(ar, 17, 22);
        showNewHighs = 0;
        plotType = kPlotByTrade;
        // Derived from the equity colour just loaded, e.g. 0x800000 gives 0x7FFFFF.
        newHighColor = ComplementColor(equityColor);
    } else {
        // Every other version below 30000, whether below 20000 or between 20001 and 29999, holds
        // items 1 to 13 only.
        LoadItems(ar, 1, 13);
        // These copies must come after the load so that they take the stored equity width and
        // colour rather than the defaults.
        idealWidth = equityWidth;
        idealColor = equityColor;
        autoTitle = 0;
        showIdeal = 0;
        fillArea = 0;
        newHighColor = ComplementColor(equityColor);
    }
}

const std::string& PortChartFormat::GetTitle(const Sequence& combined)
{
    return UpdateTitle(title, autoTitle, combined, kPortfolioStartTitle);
}

void PortChartFormat::Serialize(Archive& ar)
{
    // Writes the same layout that versions above 35000 read: the base's 25 items, then the two
    // portfolio fields.
    if (ar.isStoring()) {
        KEQ2ChartFormat::Serialize(ar);
        ar.writeInt32(plotPortfolio);
        ar.writeInt32(plottedSystem);
        return;
    }
    const int version = ar.objectSchema();
    if (version > 35000) {
        KEQ2ChartFormat::Serialize(ar);
        plotPortfolio = ar.readInt32();
        plottedSystem = ar.readInt32();
        return;
    }
    // Any version below 30000 throws here, before anything has been read, so every field keeps its
    // value.
    if (version < 30000)
        throw ArchiveException(ArchiveException::Cause::BadSchema,
                               "chart format: no portfolio record before version 30000");
    // Up to 35000 the two portfolio fields sat between the area fill and
    // the new-high ticks.
    LoadItems(ar, 1, 22);
    plotPortfolio = ar.readInt32();
    plottedSystem = ar.readInt32();
    LoadItems(ar, 23, 24);
    // LoadItem is private to the base class, so the derived class reads the single item 25 through
    // the protected range call.
    if (version > 32000)
        LoadItems(ar, 25, 25);
}

} // namespace keq
