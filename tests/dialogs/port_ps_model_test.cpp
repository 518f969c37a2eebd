// The portfolio sizing model: members loaded from their settings, the
// values each source gives, Set All, and the apply.
#include <gtest/gtest.h>

#include "dialogs/core/port_ps_model.h"
#include "engine/ps_texts.h"
#include "portfolio/member_documents.h"
#include "portfolio/portfolio.h"

namespace keq::dlg {
namespace {

// Two members come from real documents. a stores fixed risk at 4 percent in its own file. The
// portfolio settings give member 0 fixed risk with source 0, a user value of 1.5 at index 0 and an
// optimiser value of 2.75 at index 3, and give member 1 fixed size with source 1.
class PortPSModelTest : public test::MemberDocumentsTest {
protected:
    void SetUp() override
    {
        test::MemberDocumentsTest::SetUp();
        const std::string a = MakeMember("a", 10, 0, 2, "", 1, [](MarketSystem& ms) {
            ms.analysis.psMethod = kPSFixedRisk;
            ms.analysis.riskPercent = 4;
        });
        const std::string b = MakeMember("b", 8, 1, 2);
        pf.SetMarketSystems(2, 0, {a, b}, {1, 1});
        std::string failed;
        // The settings below are only written once InitMarketSystems has returned 1; the failed
        // text is not checked.
        ASSERT_EQ(pf.InitMarketSystems(failed), 1);
        MSSettings& e = pf.settings.Member(0);
        e.method = kPSFixedRisk;
        e.parameterSource = 0;
        e.parameters[0][kPSFixedRisk] = 1.5;
        e.parameters[3][kPSFixedRisk] = 2.75; // the optimiser's
        pf.settings.Member(1).method = kPSFixedSize;
        pf.settings.Member(1).parameterSource = 1;
    }
    Portfolio pf;
};

TEST_F(PortPSModelTest, SourcesGiveTheirOwnValues)
{
    const auto members = LoadPortPSMembers(pf);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].params[0], 1.5);
    struct Case {
        int32_t source;
        double p1;
        const char* text;
    };
    // Source 0 gives the user value 1.5 from parameters[0], and source 1 gives the member file's
    // own 4. Source 2 gives the optimiser's 2.75 from parameters[3], and any other source gives 0
    // with the text unknown.
    for (const Case& c : {Case{0, 1.5, "User Selected"}, Case{1, 4, "Market System File"},
                          Case{2, 2.75, "Portfolio Optimization"}, Case{7, 0, "unknown"}}) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(MemberParamsForSource(pf, 0, kPSFixedRisk, c.source)[0], c.p1);
        EXPECT_EQ(MemberSourceText(c.source), c.text);
    }
    const PortPSRow row = PortPSRowText(pf, 0, members[0]);
    EXPECT_EQ(row.number, "1");
    EXPECT_EQ(row.fileName, "a.keq");
    // Building the row text must leave member 0's own analysis method at fixed risk.
    EXPECT_EQ(pf.members[0].analysis.psMethod, kPSFixedRisk) << "the member's method is set back";
}

TEST_F(PortPSModelTest, SetAllByMethodAndSource)
{
    struct Case {
        const char* name;
        SetAllChoice choice;
        int32_t method;
        int32_t source;
        double p1;
        bool modified;
    };
    // An expected -1 means the field must keep its loaded value. Setting percent of equity copies
    // the 9 into the values, setting Kelly leaves them as they were, and with neither box checked
    // nothing changes and nothing is reported modified.
    const Case cases[] = {
        {"method with values",
         {true, false, PSListPositionOfMethod(kPSPercentEquity), 0, {9, 0, 0}},
         kPSPercentEquity,
         -1,
         9,
         true},
        {"Kelly keeps values",
         {true, true, PSListPositionOfMethod(kPSKellyFormula), 1, {9, 0, 0}},
         kPSKellyFormula,
         1,
         -1,
         true},
        {"source only", {false, true, 0, 2, {9, 0, 0}}, -1, 2, -1, true},
        {"nothing", {false, false, 0, 0, {9, 0, 0}}, -1, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto members = LoadPortPSMembers(pf);
        // A copy of the loaded rows, so each field can be compared with its value before
        // ApplySetAll.
        const auto before = members;
        EXPECT_EQ(ApplySetAll(c.choice, members), c.modified);
        for (std::size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ(members[i].method, c.method >= 0 ? c.method : before[i].method);
            EXPECT_EQ(members[i].source, c.source >= 0 ? c.source : before[i].source);
            EXPECT_EQ(members[i].params[0], c.p1 >= 0 ? c.p1 : before[i].params[0]);
        }
    }
    auto members = LoadPortPSMembers(pf);
    const SetAllChoice prefill = SetAllPrefill(members);
    // The two members differ in both method and source, so the prefill checks neither box.
    EXPECT_FALSE(prefill.setMethod);
    EXPECT_FALSE(prefill.setSource);
    EXPECT_EQ(prefill.methodPosition, 6);
}

TEST_F(PortPSModelTest, ApplyStoresUserValuesOnlyForUserSource)
{
    auto members = LoadPortPSMembers(pf);
    // Member 1's stored value is taken before the apply, so the last check can show it untouched.
    const double storedForB = pf.settings.Member(1).parameters[0][kPSFixedSize];
    members[0].params = {3, 0, 0};
    members[1].params = {8, 0, 0}; // source 1: not the user's
    CrossoverValues x;
    x.decreaseOn = 1;
    x.deactivateMemberRules = 1;
    // Passing false means the methods page was never shown, so only the crossover values are
    // applied. decreaseOn goes to the combined decrease rule and deactivateMemberRules to
    // deactivateMemberCrossover.
    ApplyPortPositionSizing(members, false, x, pf);
    EXPECT_EQ(pf.settings.Member(0).parameters[0][kPSFixedRisk], 1.5) << "methods page never shown";
    EXPECT_EQ(pf.combined.analysis.decreaseRuleOn, 1);
    EXPECT_EQ(pf.deactivateMemberCrossover, 1);
    // With the page shown, member 0's 3 is stored under its user source. Member 1's 8 is not,
    // because its source is 1.
    ApplyPortPositionSizing(members, true, x, pf);
    EXPECT_EQ(pf.settings.Member(0).parameters[0][kPSFixedRisk], 3);
    EXPECT_EQ(pf.settings.Member(1).parameters[0][kPSFixedSize], storedForB);
}

} // namespace
} // namespace keq::dlg
