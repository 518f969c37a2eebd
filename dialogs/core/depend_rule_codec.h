#pragma once
// The dependency rules as the sheet's three option groups show them and as
// the analysis stores them (a first and a second rule type):
//   basic 1/2          <-> first 1/2
//   win option 1/2/3   <-> first 3/5/6, a loss option then second 4/7/8/9
//   loss option 1..4   <-> first 4/7/8/9 when no win option is chosen
// A basic rule stands alone; a win rule may pair with a loss rule.
#include <cstdint>

namespace keq::dlg {

struct DependOptions {
    int basic = 0; // 0 none, 1 positive, 2 negative
    int win = 0;   // 0 none, 1 skip, 2 units, 3 percent
    int loss = 0;  // 0 none, 1 skip, 2 units, 3 percent, 4 add
    bool operator==(const DependOptions&) const = default;
};

struct DependTypes {
    int32_t first = 0;
    int32_t second = 0;
    bool operator==(const DependTypes&) const = default;
};

// Unknown first types give all three options 0; the second type is read
// only when the first is a win rule.
DependOptions DecodeDependRules(const DependTypes& t);
// A basic rule wins over the win and loss options.
DependTypes EncodeDependRules(const DependOptions& o);

} // namespace keq::dlg

namespace keq {
class Analysis;
struct DependRules;
struct ProfitLossRules;
} // namespace keq

namespace keq::dlg {

// The apply of the Dependency Rules sheet: both rule types from the
// options, every count, direction, amount and percent of the pages'
// `fields` (whatever the types), the periodic profit/loss rules, and the
// Monte Carlo, significance-test and runs-test results flags cleared.
// `fields` carries the win and loss pages' members; its two types are
// ignored.
void TransferDependRules(const DependOptions& options, const DependRules& fields,
                         const ProfitLossRules& periodic, Analysis& a);

} // namespace keq::dlg
