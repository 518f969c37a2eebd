/*
 * Tests how KEQ2ChartFormat and PortChartFormat are written to and read from archives across
 * record versions. Hand-made records are built from numbered items in file order: 1 to 25, where 3
 * to 5 are strings and 0 stands for the two portfolio ints. They are loaded over a prior record
 * whose every field differs, and each field is then checked for the stored value, the prior value,
 * or a value the version sets by rule. Further tests cover the default bytes and round trips. They
 * also cover cut or damaged records throwing ArchiveException, refusing impossible plot and equity
 * types, automatic titles, and assignment through the base class.
 */
#include "charts/core/chart_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "portfolio/member_documents.h"
#include "support/byte_builder.h"
#include "trades/sequence.h"

namespace keq::test {
namespace {

// Field values of a stored item as the hand-made records below carry them:
// item k holds 1000 + k, except the plot type (3, by month) and the equity
// type (1, Monte Carlo), and strings "T3", "L4", "F5".
int32_t StoredInt(int item)
{
    // Items 16 and 25 need in-range values, because an impossible plot or equity type throws (see
    // ImpossiblePlotOrEquityTypeIsDamage); 1016 and 1025 would be refused.
    if (item == 16)
        return 3;
    if (item == 25)
        return 1;
    return 1000 + item;
}

const char* StoredString(int item)
{
    // Items 3, 4 and 5 are the title, the label face and the title face, as ExpectItems checks.
    return item == 3 ? "T3" : item == 4 ? "L4" : "F5";
}

void AppendItem(Bytes& e, int item)
{
    if (item >= 3 && item <= 5)
        e.str(StoredString(item));
    else
        e.i(StoredInt(item));
}

// The value of stored item k in a record, as an int (strings as 0).
int32_t ItemValue(const KEQ2ChartFormat& f, int item)
{
    // Items are numbered by their place in the current record; strings and unknown numbers give 0,
    // and colours are cast to int32.
    switch (item) {
        case 1:
            return f.labelPointSize;
        case 2:
            return f.titlePointSize;
        case 6:
            return f.showGrid;
        case 7:
            return f.showMarkers;
        case 8:
            return static_cast<int32_t>(f.equityColor);
        case 9:
            return static_cast<int32_t>(f.sizeColor);
        case 10:
            return f.showMovingAverage;
        case 11:
            return static_cast<int32_t>(f.maColor);
        case 12:
            return f.equityWidth;
        case 13:
            return f.maWidth;
        case 14:
            return f.autoTitle;
        case 15:
            return f.logScale;
        case 16:
            return f.plotType;
        case 17:
            return f.userSplit;
        case 18:
            return f.splitHeight;
        case 19:
            return f.showIdeal;
        case 20:
            return static_cast<int32_t>(f.idealColor);
        case 21:
            return f.idealWidth;
        case 22:
            return f.fillArea;
        case 23:
            return f.showNewHighs;
        case 24:
            return static_cast<int32_t>(f.newHighColor);
        case 25:
            return f.equityType;
        default:
            return 0;
    }
}

// A record whose every field differs from both the defaults and the
// stored values, so that "keeps its value" shows.
template <class Format>
Format Prior()
{
    // The plot type here is by week and the equity type is sequence, so both differ from the
    // stored 3 and 1 as well as from the defaults.
    Format f;
    f.labelPointSize = 11;
    f.titlePointSize = 14;
    f.title = "prior";
    f.labelFace = "Liberation Sans";
    f.titleFace = "DejaVu Sans";
    f.showGrid = 0;
    f.showMarkers = 0;
    f.equityColor = 0x102030;
    f.sizeColor = 0x405060;
    f.maColor = 0x708090;
    f.maWidth = 45;
    f.showMovingAverage = 1;
    f.equityWidth = 60;
    f.autoTitle = 1;
    f.logScale = 1;
    f.userSplit = 1;
    f.splitHeight = 777;
    f.showIdeal = 1;
    f.idealColor = 0xA0B0C0;
    f.idealWidth = 75;
    f.fillArea = 1;
    f.showNewHighs = 1;
    f.plotType = kPlotByWeek;
    f.newHighColor = 0xD0E0F0;
    f.equityType = kEquitySequence;
    return f;
}

template <class Format>
void Load(Format& f, int version, const std::vector<uint8_t>& bytes)
{
    Archive ar = Archive::forLoading(bytes);
    ar.setObjectSchema(version);
    f.Serialize(ar);
    // Checking for leftover bytes catches a reader that reads too little, not only one that reads
    // too much.
    EXPECT_TRUE(ar.atEnd()) << "version " << version << ": " << ar.remaining() << " bytes left";
}

template <class Format>
std::vector<uint8_t> Store(Format& f)
{
    Archive ar = Archive::forStoring();
    // Records are always stored at version 40000, the newest version these tests read.
    ar.setObjectSchema(40000);
    f.Serialize(ar);
    return ar.takeBytes();
}

struct VersionCase {
    int version;
    std::vector<int> items; // stored items in file order; 0 stands for the two portfolio ints
};

std::vector<int> Range(int first, int last)
{
    std::vector<int> v;
    for (int k = first; k <= last; ++k)
        v.push_back(k);
    return v;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

Bytes RecordOf(const std::vector<int>& items)
{
    Bytes e;
    for (int item : items) {
        if (item == 0)
            e.i(1).i(2); // plotPortfolio 1, plottedSystem 2
        else
            AppendItem(e, item);
    }
    return e;
}

bool Contains(const std::vector<int>& items, int item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Items read carry the stored values; items not read keep the prior values
// unless the version's rule sets them.
void ExpectItems(const KEQ2ChartFormat& f, const KEQ2ChartFormat& prior, const VersionCase& c)
{
    for (int item = 1; item <= 25; ++item) {
        // The strings are skipped because ItemValue gives 0 for them; they are checked after the
        // loop.
        if (item >= 3 && item <= 5)
            continue;
        if (Contains(c.items, item)) {
            EXPECT_EQ(ItemValue(f, item), StoredInt(item))
                << "version " << c.version << " item " << item;
        } else if (c.version >= 30000) {
            EXPECT_EQ(ItemValue(f, item), ItemValue(prior, item))
                << "version " << c.version << " item " << item;
        }
    }
    // Every case holds items 3 to 5, so the three strings are always read back.
    EXPECT_EQ(f.title, "T3");
    EXPECT_EQ(f.labelFace, "L4");
    EXPECT_EQ(f.titleFace, "F5");
}

TEST(ChartFormat, DefaultsFollowTheDarkBlueScheme)
{
    const KEQ2ChartFormat f;
    EXPECT_EQ(f.labelPointSize, 9);
    EXPECT_EQ(f.titlePointSize, 9);
    EXPECT_EQ(f.title, "");
    EXPECT_EQ(f.labelFace, "Arial");
    EXPECT_EQ(f.titleFace, "Arial");
    // MakeColorRef puts blue in the third byte: this colour is stored as 0x800000 in
    // DefaultRecordBytes, and the red ideal colour is stored as 0x0000FF.
    EXPECT_EQ(f.equityColor, MakeColorRef(0, 0, 0x80));
    EXPECT_EQ(f.sizeColor, 0x808080u);
    EXPECT_EQ(f.maColor, MakeColorRef(0, 0xFF, 0));
    EXPECT_EQ(f.idealColor, MakeColorRef(0xFF, 0, 0));
    EXPECT_EQ(f.newHighColor, 0x808080u);
    EXPECT_EQ(f.splitHeight, 0);
    const PortChartFormat p;
    EXPECT_EQ(p.plotPortfolio, 1);
    EXPECT_EQ(p.plottedSystem, 0);
}

TEST(ChartFormat, DefaultRecordBytes)
{
    KEQ2ChartFormat f;
    Bytes e;
    e.i(9).i(9).str("").str("Arial").str("Arial");
    e.is({1, 1, 0x800000, 0x808080, 0, 0x00FF00, 30, 30});
    e.is({1, 0, 0, 0, 0});      // autoTitle, logScale, plotType, userSplit, splitHeight
    e.is({1, 0x0000FF, 30, 1}); // showIdeal, idealColor, idealWidth, fillArea
    e.is({0, 0x808080, 0});     // showNewHighs, newHighColor, equityType
    ExpectSameBytes(e.b, Store(f));

    PortChartFormat p;
    // e still holds the chart record, so the portfolio record expected here is that record
    // followed by plotPortfolio 1 and plottedSystem 0.
    e.is({1, 0});
    ExpectSameBytes(e.b, Store(p));
}

TEST(ChartFormat, MatchesTheRecordThePortfolioLoaderSkips)
{
    // The portfolio loader reads member documents' chart formats on its own
    // (title and automatic flag); both readers must agree on the layout.
    KEQ2ChartFormat f;
    // The bytes come from the portfolio loader's own helper, so reading them with Serialize shows
    // that both agree on every field's place.
    Load(f, 40000, ChartFormatBytes("Members", 0));
    EXPECT_EQ(f.title, "Members");
    EXPECT_EQ(f.autoTitle, 0);
    EXPECT_EQ(f.titlePointSize, 12);
    EXPECT_EQ(f.maColor, 0xFF00u);
    EXPECT_EQ(f.maWidth, 1);
}

TEST(ChartFormat, RoundTripKeepsEveryField)
{
    KEQ2ChartFormat f = Prior<KEQ2ChartFormat>();
    // A title outside ASCII checks that strings come back byte for byte.
    f.title = "Zürich € desk";
    f.equityType = kEquityMonteCarlo;
    KEQ2ChartFormat back;
    Load(back, 40000, Store(f));
    EXPECT_EQ(back.title, f.title);
    EXPECT_EQ(back.labelFace, f.labelFace);
    EXPECT_EQ(back.titleFace, f.titleFace);
    for (int item = 1; item <= 25; ++item)
        EXPECT_EQ(ItemValue(back, item), ItemValue(f, item)) << "item " << item;

    PortChartFormat p = Prior<PortChartFormat>();
    p.plotPortfolio = 0;
    p.plottedSystem = 4;
    PortChartFormat pback;
    Load(pback, 40000, Store(p));
    for (int item = 1; item <= 25; ++item)
        EXPECT_EQ(ItemValue(pback, item), ItemValue(p, item)) << "item " << item;
    EXPECT_EQ(pback.plotPortfolio, 0);
    EXPECT_EQ(pback.plottedSystem, 4);
}

TEST(ChartFormat, ReadsEachMarketSystemVersion)
{
    // Reading 32001 and 40000 takes all 25 items, and 30000 to 32000 stop before the equity type.
    // Version 20000 skips item 16 and stops after 22. Versions 10000 and 25000 read only 1 to 13.
    const std::vector<VersionCase> cases = {
        {40000, Range(1, 25)},
        {32001, Range(1, 25)},
        {32000, Range(1, 24)},
        {31101, Range(1, 24)},
        {31100, Range(1, 24)},
        {30000, Range(1, 24)},
        {20000, Join({Range(1, 15), Range(17, 22)})},
        {10000, Range(1, 13)},
        {25000, Range(1, 13)},
    };
    for (const VersionCase& c : cases) {
        const KEQ2ChartFormat prior = Prior<KEQ2ChartFormat>();
        KEQ2ChartFormat f = prior;
        Load(f, c.version, RecordOf(c.items).b);
        ExpectItems(f, prior, c);
        // Version 20000 reads the split height (1018, item 18). It sets showNewHighs to 0 and the
        // plot type to by trade, and takes the new-high colour from the stored equity colour 1008.
        if (c.version == 20000) {
            EXPECT_EQ(f.showNewHighs, 0);
            EXPECT_EQ(f.plotType, kPlotByTrade);
            EXPECT_EQ(f.newHighColor, ComplementColor(1008u));
            EXPECT_EQ(f.equityType, prior.equityType);
            EXPECT_EQ(f.splitHeight, 1018);
        } else if (c.version < 30000) {
            EXPECT_EQ(f.idealWidth, 1012);
            EXPECT_EQ(f.idealColor, 1008u);
            EXPECT_EQ(f.autoTitle, 0);
            EXPECT_EQ(f.showIdeal, 0);
            EXPECT_EQ(f.fillArea, 0);
            EXPECT_EQ(f.newHighColor, ComplementColor(1008u));
            EXPECT_EQ(f.logScale, prior.logScale);
            EXPECT_EQ(f.userSplit, prior.userSplit);
            EXPECT_EQ(f.splitHeight, prior.splitHeight);
            EXPECT_EQ(f.showNewHighs, prior.showNewHighs);
            EXPECT_EQ(f.plotType, prior.plotType);
            EXPECT_EQ(f.equityType, prior.equityType);
        }
    }
}

TEST(ChartFormat, OldDefaultEquityColourGivesItsComplementForNewHighs)
{
    // A version-20000 record is the current one without the plot type,
    // new-high items and equity type.
    Bytes e;
    e.i(9).i(9).str("").str("Arial").str("Arial");
    e.is({1, 1, 0x800000, 0x808080, 0, 0x00FF00, 30, 30, 1, 0, 0, 0, 1, 0x0000FF, 30, 1});
    KEQ2ChartFormat f;
    f.showNewHighs = 1;
    f.plotType = kPlotByYear;
    Load(f, 20000, e.b);
    // The stored equity colour 0x800000 gives a new-high colour of 0x7FFFFF.
    EXPECT_EQ(f.newHighColor, 0x7FFFFFu);
    EXPECT_EQ(f.showNewHighs, 0);
    EXPECT_EQ(f.plotType, kPlotByTrade);
}

TEST(ChartFormat, ReadsEachPortfolioVersion)
{
    // From 35001 the two portfolio ints follow all 25 items; from 30000 to 35000 they sit between
    // items 22 and 23, and below 32001 item 25 is absent.
    const std::vector<VersionCase> cases = {
        {40000, Join({Range(1, 25), {0}})},
        {35001, Join({Range(1, 25), {0}})},
        {35000, Join({Range(1, 22), {0}, Range(23, 25)})},
        {32001, Join({Range(1, 22), {0}, Range(23, 25)})},
        {32000, Join({Range(1, 22), {0}, Range(23, 24)})},
        {31101, Join({Range(1, 22), {0}, Range(23, 24)})},
        {31100, Join({Range(1, 22), {0}, Range(23, 24)})},
        {30000, Join({Range(1, 22), {0}, Range(23, 24)})},
    };
    for (const VersionCase& c : cases) {
        const PortChartFormat prior = Prior<PortChartFormat>();
        PortChartFormat f = prior;
        Load(f, c.version, RecordOf(c.items).b);
        ExpectItems(f, prior, c);
        EXPECT_EQ(f.plotPortfolio, 1) << c.version;
        EXPECT_EQ(f.plottedSystem, 2) << c.version;
    }
}

TEST(ChartFormat, PortfolioRecordBeforeVersion30000IsRefused)
{
    PortChartFormat f;
    // A full record is refused at version 20000: a portfolio record needs version 30000 or later.
    Archive ar = Archive::forLoading(RecordOf(Range(1, 25)).b);
    ar.setObjectSchema(20000);
    EXPECT_THROW(f.Serialize(ar), ArchiveException);
}

TEST(ChartFormat, DamagedRecordsThrowAndKeepWhatWasRead)
{
    const std::vector<uint8_t> whole = RecordOf(Range(1, 25)).b;
    // Every cut of a current record ends the read with the archive's
    // exception, never a read past the data.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        KEQ2ChartFormat f;
        Archive ar = Archive::forLoading(std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        ar.setObjectSchema(40000);
        EXPECT_THROW(f.Serialize(ar), ArchiveException) << "cut at " << cut;
    }
    // The bound whole.size() + 8 counts the two portfolio ints as 8 bytes, so the cuts run up to
    // one byte short of the portfolio record.
    for (size_t cut = 0; cut < whole.size() + 8; ++cut) {
        const std::vector<uint8_t> port = RecordOf(Join({Range(1, 25), {0}})).b;
        PortChartFormat f;
        Archive ar = Archive::forLoading(std::vector<uint8_t>(port.begin(), port.begin() + cut));
        ar.setObjectSchema(35001);
        EXPECT_THROW(f.Serialize(ar), ArchiveException) << "cut at " << cut;
    }

    // A title whose length runs past the data.
    Bytes e;
    e.i(9).i(9);
    e.b.insert(e.b.end(), {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF, 'A', 0});
    KEQ2ChartFormat f;
    Archive ar = Archive::forLoading(e.b);
    ar.setObjectSchema(40000);
    EXPECT_THROW(f.Serialize(ar), ArchiveException);
    EXPECT_EQ(f.labelPointSize, 9);
    // The title keeps its default, empty value after the failed read.
    EXPECT_EQ(f.title, "");
}

TEST(ChartFormat, ImpossiblePlotOrEquityTypeIsDamage)
{
    struct Case {
        size_t item;
        int32_t value;
    };
    // Each impossible value lies on one side of the valid range: plot type 5 and -1, equity type 2
    // and INT32_MIN.
    const std::vector<Case> cases = {{16, 5}, {16, -1}, {25, 2}, {25, INT32_MIN}};
    for (const Case& c : cases) {
        Bytes e;
        for (int item = 1; item <= 25; ++item) {
            if (item == static_cast<int>(c.item))
                e.i(c.value);
            else
                AppendItem(e, item);
        }
        KEQ2ChartFormat f;
        // Both fields start valid, so the checks after the throw show the bad number never reaches
        // them.
        f.plotType = kPlotByDay;
        f.equityType = kEquitySequence;
        Archive ar = Archive::forLoading(e.b);
        ar.setObjectSchema(40000);
        EXPECT_THROW(f.Serialize(ar), ArchiveException) << c.item << " = " << c.value;
        EXPECT_TRUE(f.plotType >= kPlotByTrade && f.plotType <= kPlotByYear);
        EXPECT_TRUE(f.equityType == kEquitySequence || f.equityType == kEquityMonteCarlo);
        // The title, item 3, is read before the bad item, so its stored value remains.
        EXPECT_EQ(f.title, "T3"); // what came before stays
    }
}

TEST(ChartFormat, AutomaticTitleFollowsTheTrades)
{
    Sequence empty;
    Sequence withTrades;
    // One trade is added, and the range set to cover it, so GetOrderLength is above zero and the
    // sequence counts as having trades.
    withTrades.Resize(0, 0, 1);
    withTrades.AddTrade(100.0, 1, 0.0, 1, 0.0, 0, OleDate(), 0.0, 0, OleDate(), 0.0, 0, 1, "ES", 0,
                        1.0, 0);
    withTrades.SetRange(0, 0);
    ASSERT_GT(withTrades.GetOrderLength(), 0);

    struct Case {
        int32_t autoTitle;
        bool trades;
        const char* market;
        const char* portfolio;
    };
    const std::vector<Case> cases = {
        {1, false, kMarketSystemStartTitle, kPortfolioStartTitle},
        {1, true, kEquityCurveTitle, kEquityCurveTitle},
        {0, false, "Mine", "Mine"},
        {0, true, "Mine", "Mine"},
    };
    for (const Case& c : cases) {
        KEQ2ChartFormat m;
        PortChartFormat p;
        m.autoTitle = p.autoTitle = c.autoTitle;
        m.title = p.title = "Mine";
        const Sequence& seq = c.trades ? withTrades : empty;
        // With autoTitle set, the start title is chosen for no trades and the equity-curve title
        // for trades, and the choice is written into title. With autoTitle cleared, "Mine" stays.
        EXPECT_EQ(m.GetTitle(seq), c.market);
        EXPECT_EQ(m.title, c.market);
        EXPECT_EQ(p.GetTitle(seq), c.portfolio);
    }

    // A title fixed by the user stays even when it reads like an automatic one.
    KEQ2ChartFormat fixed;
    fixed.autoTitle = 0;
    fixed.title = kMarketSystemStartTitle;
    EXPECT_EQ(fixed.GetTitle(withTrades), kMarketSystemStartTitle);
}

TEST(ChartFormat, AssignmentThroughTheBaseKeepsThePortfolioFields)
{
    PortChartFormat p;
    p.plotPortfolio = 0;
    p.plottedSystem = 3;
    KEQ2ChartFormat backup = Prior<KEQ2ChartFormat>();
    KEQ2ChartFormat& asBase = p;
    // Assignment through a base reference copies only the base fields, so plotPortfolio and
    // plottedSystem keep 0 and 3.
    asBase = backup;
    EXPECT_EQ(p.title, "prior");
    EXPECT_EQ(p.splitHeight, 777);
    EXPECT_EQ(p.plotPortfolio, 0);
    EXPECT_EQ(p.plottedSystem, 3);

    std::string label, title;
    // GetFontFaces returns the label and title faces that the assignment copied in.
    p.GetFontFaces(label, title);
    EXPECT_EQ(label, "Liberation Sans");
    EXPECT_EQ(title, "DejaVu Sans");
}

} // namespace
} // namespace keq::test
