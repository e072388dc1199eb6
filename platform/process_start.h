#pragma once
// What both programs do first, before any thread is started: the settings of the process that
// the survey, the sort and the writing rely on.

namespace kova {

// Raises the soft limit of open descriptors (the walk keeps one open per level), fixes the
// memory arenas for threads, reads the time zone once, sets the worker budget of the whole
// process to the CPUs it may use (its affinity mask and CPU quota, see UsableCpus), and makes
// the calling thread's collator, which sets up ICU's shared data while memory is there. A
// failure of that last step shows again where the collator is used, and is reported there.
void PrepareProcess();

}  // namespace kova
