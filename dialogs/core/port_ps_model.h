#pragma once
// The portfolio's Position Sizing sheet without its windows: each member's
// method, parameter source and user parameters as edited, the texts of the
// member grid, the values the member dialog shows for a source, Set All,
// and the apply into the portfolio.
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/core/ps_values.h"

namespace keq {
class Portfolio;
}

namespace keq::dlg {

struct PortPSMember {
    int32_t method = 16;
    int32_t source = 0; // 0 user, 1 market-system file, 2 portfolio optimisation
    PSParams params{};
};

// The members' entries as stored: method, source and the user parameters
// of that method.
std::vector<PortPSMember> LoadPortPSMembers(const Portfolio& pf);

// "User Selected", "Market System File", "Portfolio Optimization", or
// "unknown" for any other source (the grid and the member dialog).
std::string MemberSourceText(int32_t source);

// The parameters member i shows for `method` from `source`: 0 the stored
// user parameters of that method, 1 what the member's own file gives at the
// last trade of its order, 2 the portfolio optimiser's, else zeros.
PSParams MemberParamsForSource(const Portfolio& pf, int member, int32_t method, int32_t source);

struct PortPSRow {
    std::string number; // plain digits, so that it reads back as the member
    std::string fileName;
    std::string methodName;
    std::string sourceText;
    std::string summary;
};
// The grid row of member i with its edited values.
PortPSRow PortPSRowText(Portfolio& pf, int member, const PortPSMember& m);

// What Set All opens with and returns.
struct SetAllChoice {
    bool setMethod = false;
    bool setSource = false;
    int methodPosition = 0;
    int32_t source = 0;
    PSParams params{};
};
// Member 1's values; each box checked only when every member agrees.
SetAllChoice SetAllPrefill(const std::vector<PortPSMember>& members);
// The choice applied to every member (methods 5, 6, 7 and 13 keep their
// values); true when a box was checked.
bool ApplySetAll(const SetAllChoice& choice, std::vector<PortPSMember>& members);

// Crossover rules into the combined analysis, the members' deactivation
// flag, and (when the methods page was shown) each member's method and
// source, with its user parameters only for source 0; results flags cleared.
void ApplyPortPositionSizing(const std::vector<PortPSMember>& members, bool methodsShown,
                             const CrossoverValues& crossover, Portfolio& pf);

} // namespace keq::dlg
