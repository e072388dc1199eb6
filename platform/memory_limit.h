#pragma once
// How much memory this process may still take: what the system has available, or less where
// a control group sets a limit, or an address-space limit (ulimit -v) does. Budgets for holding
// a list in memory are drawn from it.

#include <cstdint>

namespace kova {

// Bytes the process may still take, as the system and its limits say now; 0 when none of them
// can be read.
uint64_t MemoryTheProcessMayUse();

// A quarter of MemoryTheProcessMayUse(): what a survey's records may take before they go to
// runs on disk, leaving room for the writing, other programs and what the figure misses.
// At least 64 MiB.
uint64_t DefaultSurveyBudget();

}  // namespace kova
