#pragma once
// How the Account Settings lists map to the stored codes of the analysis:
// the cost lists (mode, sides, basis, the same for commissions and
// slippage) and the withdrawal kind, whose radio order is the reverse of
// its stored flag.
#include <cstdint>

namespace keq::dlg {

// Mode: "Amount (Currency Units)" 0 <-> code 0, "Percent of Value" 1 <->
// code 3; any code other than 0 loads as index 1.
int32_t CostModeCode(int index);
int CostModeIndex(int32_t code);
// Sides: "Deducted per Side" 0 <-> code 2, "Deducted per Round-Turn" 1 <->
// code 1; only code 2 loads as index 0.
int32_t CostSidesCode(int index);
int CostSidesIndex(int32_t code);
// Basis: "Assessed per Trade" 0 <-> code 1, "Assessed per Share/Contract" 1
// <-> code 0; only code 1 loads as index 0.
int32_t CostBasisCode(int index);
int CostBasisIndex(int32_t code);
// Withdrawal kind: radio 0 "fixed amount" <-> stored 1, radio 1 "% of
// equity" <-> stored 0; a stored 1 loads as radio 0, anything else as 1.
int32_t WithdrawalIsAmount(int radio);
int WithdrawalRadio(int32_t isAmount);

} // namespace keq::dlg
