#pragma once
// Facts about the machine the analyses size their worker pools by.

namespace keq {

// Logical processors online on the machine: at least 1, at
// most 512.
int LogicalProcessorCount();

} // namespace keq
