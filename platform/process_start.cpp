#include "platform/process_start.h"

#include <exception>

#include "core/collation.h"
#include "core/local_stamp.h"
#include "core/parallel.h"
#include "platform/cpu_budget.h"
#include "platform/posix_folder_source.h"

namespace kova {

void PrepareProcess() {
  RaiseOpenFileLimit();
  SettleAllocatorForThreads();
  PrepareLocalTime();
  // One budget for every thread of the process: the walk's readers, the sort, the writing.
  SetWorkerBudget(UsableCpus());
  // ICU sets up its shared cache with the first collator; should memory run out right then, ICU
  // fails in its own clean-up. Made now, the other threads' collators only take from it, and a
  // shortage later is an ordinary out of memory.
  try {
    (void)JaCollator();
  } catch (const std::exception&) {
  }
}

}  // namespace kova
