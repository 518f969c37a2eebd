/*
 * Each list index or radio maps to one stored code and back; loading folds any unexpected code
 * into one fixed index, so loading and then storing turns an odd code into a known one.
 */
#include "dialogs/core/setup_codes.h"

namespace keq::dlg {

int32_t CostModeCode(int index)
{
    return index == 1 ? 3 : 0;
}
int CostModeIndex(int32_t code)
{
    return code != 0 ? 1 : 0;
}
int32_t CostSidesCode(int index)
{
    return index == 0 ? 2 : 1;
}
int CostSidesIndex(int32_t code)
{
    return code == 2 ? 0 : 1;
}
int32_t CostBasisCode(int index)
{
    return index == 0 ? 1 : 0;
}
int CostBasisIndex(int32_t code)
{
    return code == 1 ? 0 : 1;
}
int32_t WithdrawalIsAmount(int radio)
{
    return radio == 0 ? 1 : 0;
}
int WithdrawalRadio(int32_t isAmount)
{
    return isAmount == 1 ? 0 : 1;
}

} // namespace keq::dlg
