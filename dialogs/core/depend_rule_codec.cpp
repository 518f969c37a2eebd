/*
 * Maps between the sheet's three option groups and the two stored rule types through two lookup
 * tables: an option's index picks its type, and a type's position in the table gives its option
 * back. TransferDependRules copies the pages' fields and then writes the encoded types over them.
 */
#include "dialogs/core/depend_rule_codec.h"

namespace keq::dlg {
namespace {

// Index 0 stands for no rule, so the lookups search from 1 and an unmatched type decodes to 0.
constexpr int32_t kWinTypes[4] = {0, 3, 5, 6};
constexpr int32_t kLossTypes[5] = {0, 4, 7, 8, 9};

int LossOptionOf(int32_t type)
{
    for (int k = 1; k < 5; ++k)
        if (kLossTypes[k] == type)
            return k;
    return 0;
}

int WinOptionOf(int32_t type)
{
    for (int k = 1; k < 4; ++k)
        if (kWinTypes[k] == type)
            return k;
    return 0;
}

} // namespace

DependOptions DecodeDependRules(const DependTypes& t)
{
    DependOptions o;
    // Worked case: first 5 and second 8 decode to win 2 and loss 3, because kWinTypes[2] is 5 and
    // kLossTypes[3] is 8.
    if (t.first == 1 || t.first == 2) {
        o.basic = t.first;
    } else if (const int w = WinOptionOf(t.first); w != 0) {
        o.win = w;
        o.loss = LossOptionOf(t.second);
    } else {
        o.loss = LossOptionOf(t.first);
    }
    return o;
}

DependTypes EncodeDependRules(const DependOptions& o)
{
    DependTypes t;
    if (o.basic == 1 || o.basic == 2) {
        t.first = o.basic;
        return t;
    }
    // A loss option outside 1..4 is stored as type 0.
    const int32_t loss = (o.loss >= 1 && o.loss <= 4) ? kLossTypes[o.loss] : 0;
    if (o.win >= 1 && o.win <= 3) {
        t.first = kWinTypes[o.win];
        t.second = loss;
    } else {
        t.first = loss;
    }
    return t;
}

} // namespace keq::dlg

#include "dialogs/core/results_flags.h"
#include "engine/analysis.h"

namespace keq::dlg {

void TransferDependRules(const DependOptions& options, const DependRules& fields,
                         const ProfitLossRules& periodic, Analysis& a)
{
    a.dependRules = fields;
    a.profitLossRules = periodic;
    const DependTypes t = EncodeDependRules(options);
    // The types are written after the copy, so the two types carried in fields never reach the
    // analysis.
    a.dependRules.type = t.first;
    a.dependRules.lossType = t.second;
    ClearResultsFlags(a);
}

} // namespace keq::dlg
