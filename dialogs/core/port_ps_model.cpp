/*
 * Turns each portfolio member's stored position-sizing entry into an editable PortPSMember, builds
 * the member grid's texts and the values shown for a parameter source, supports Set All, and
 * writes the edited list back. The flow runs from LoadPortPSMembers, through edits made by the
 * sheet, PortPSRowText and the Set All pair, to ApplyPortPositionSizing. Stored parameters are
 * kept per method as parameters[k][method], so only the column of each member's current method is
 * read or written.
 */
#include "dialogs/core/port_ps_model.h"

#include <algorithm>

#include "dialogs/core/port_setup_values.h"
#include "dialogs/core/results_flags.h"
#include "engine/market_system.h"
#include "engine/ps_texts.h"
#include "portfolio/portfolio.h"
#include "trades/shared_functions.h"

namespace keq::dlg {

std::vector<PortPSMember> LoadPortPSMembers(const Portfolio& pf)
{
    std::vector<PortPSMember> out;
    // The list is bounded by both the included count and the loaded systems, so index i is member
    // i in settings and in pf.members.
    const int32_t n = std::min<int32_t>(pf.settings.IncludedCount(), pf.count);
    for (int32_t i = 0; i < n; ++i) {
        const MSSettings& e = pf.settings.Member(i);
        PortPSMember m;
        m.method = e.method;
        m.source = e.parameterSource;
        // parameters is indexed by method, so an invalid method leaves params at zero instead of
        // indexing outside the table.
        if (IsValidPSMethod(e.method))
            for (int k = 0; k < 3; ++k)
                m.params[k] = e.parameters[k][static_cast<std::size_t>(e.method)];
        out.push_back(m);
    }
    return out;
}

std::string MemberSourceText(int32_t source)
{
    switch (source) {
        case 0:
            return "User Selected";
        case 1:
            return "Market System File";
        case 2:
            return "Portfolio Optimization";
        default:
            return "unknown";
    }
}

PSParams MemberParamsForSource(const Portfolio& pf, int member, int32_t method, int32_t source)
{
    // The member is checked against pf.members, the loaded systems, because source 1 reads from
    // them; an out-of-range member, an invalid method or an unknown source all give zeros.
    if (member < 0 || member >= static_cast<int>(pf.members.size()) || !IsValidPSMethod(method))
        return {};
    switch (source) {
        case 0: {
            const MSSettings& e = pf.settings.Member(member);
            return {e.parameters[0][static_cast<std::size_t>(method)],
                    e.parameters[1][static_cast<std::size_t>(method)],
                    e.parameters[2][static_cast<std::size_t>(method)]};
        }
        case 1: {
            const MarketSystem& ms = pf.members[static_cast<std::size_t>(member)];
            PSParams p{};
            int32_t skip = 0;
            // The parameters come from the last position of the member's own order; std::max turns
            // an empty order's -1 into position 0. The skip output is discarded.
            ms.GetPSParameters(std::max(ms.sequence.GetOrderLength() - 1, 0), method, p[0], p[1],
                               p[2], skip);
            return p;
        }
        case 2:
            return {pf.settings.GetOptParam1(member, method),
                    pf.settings.GetOptParam2(member, method),
                    pf.settings.GetOptParam3(member, method)};
        default:
            return {};
    }
}

PortPSRow PortPSRowText(Portfolio& pf, int member, const PortPSMember& m)
{
    PortPSRow row;
    row.number = std::to_string(member + 1);
    row.fileName = GetFileName(pf.settings.Member(member).path);
    MarketSystem& ms = pf.members[static_cast<std::size_t>(member)];
    // The names and summary are the chosen method's, worded for the member.
    const int32_t own = ms.analysis.psMethod;
    // The name and summary are read from the analysis's psMethod, so it is swapped in here and
    // restored after both calls; restoring earlier would word the row for the member's stored
    // method.
    ms.analysis.psMethod = m.method;
    row.methodName = GetPSMethodName(ms.analysis);
    PSParams values{};
    // For source 0 the row shows the edited params, not the stored ones, so unsaved edits appear.
    // An unknown source shows zeros beside "unknown".
    if (m.source == 0)
        values = m.params;
    else if (m.source == 1 || m.source == 2)
        values = MemberParamsForSource(pf, member, m.method, m.source);
    row.sourceText = MemberSourceText(m.source);
    row.summary =
        GetPSSummaryText(ms.analysis, m.method, values[0], values[1], values[2], ms.accountLcid);
    ms.analysis.psMethod = own;
    return row;
}

SetAllChoice SetAllPrefill(const std::vector<PortPSMember>& members)
{
    SetAllChoice c;
    // With no members, both boxes stay unchecked and the choice holds its defaults.
    if (members.empty())
        return c;
    const PortPSMember& first = members.front();
    // The dialog works with list positions, not method numbers; ApplySetAll converts the position
    // back with PSMethodAtListPosition.
    c.methodPosition = PSListPositionOfMethod(first.method);
    c.params = first.params;
    c.source = first.source;
    // Example: methods A, A, B leave setMethod false, while setSource can still be true if every
    // source matches. A single member always checks both boxes.
    c.setMethod = std::all_of(members.begin(), members.end(),
                              [&](const PortPSMember& m) { return m.method == first.method; });
    c.setSource = std::all_of(members.begin(), members.end(),
                              [&](const PortPSMember& m) { return m.source == first.source; });
    return c;
}

bool ApplySetAll(const SetAllChoice& c, std::vector<PortPSMember>& members)
{
    if (c.setMethod) {
        const int32_t method = PSMethodAtListPosition(c.methodPosition);
        // These four methods keep each member's own params; any other method overwrites every
        // member's params with the choice's.
        const bool keepsValues = method == kPSNone || method == kPSKellyFormula ||
            method == kPSOptimalF || method == kPSMaxPossible;
        for (PortPSMember& m : members) {
            m.method = method;
            if (!keepsValues)
                m.params = c.params;
        }
    }
    if (c.setSource)
        for (PortPSMember& m : members)
            m.source = c.source;
    // Returns true whenever a box was checked, even if the values were already equal.
    return c.setMethod || c.setSource;
}

void ApplyPortPositionSizing(const std::vector<PortPSMember>& members, bool methodsShown,
                             const CrossoverValues& crossover, Portfolio& pf)
{
    Analysis& a = pf.combined.analysis;
    // The crossover rules and the deactivation flag are stored even when the methods page was
    // never shown.
    StoreCrossoverValues(crossover, a);
    pf.deactivateMemberCrossover = crossover.deactivateMemberRules;
    if (methodsShown) {
        // Members beyond the included count are ignored, as are included entries beyond the edited
        // list.
        const int32_t n =
            std::min<int32_t>(static_cast<int32_t>(members.size()), pf.settings.IncludedCount());
        for (int32_t i = 0; i < n; ++i) {
            MSSettings& e = pf.settings.Member(i);
            const PortPSMember& m = members[static_cast<std::size_t>(i)];
            e.method = m.method;
            e.parameterSource = m.source;
            // Only user-sourced entries write parameters; for sources 1 and 2 the stored user
            // values of that method stay as they were.
            if (m.source == 0 && IsValidPSMethod(m.method))
                for (int k = 0; k < 3; ++k)
                    e.parameters[k][static_cast<std::size_t>(m.method)] = m.params[k];
        }
    }
    // Results flags are cleared after every write, whether or not anything differed.
    ClearResultsFlags(a);
}

} // namespace keq::dlg
