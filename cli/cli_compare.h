#pragma once
// kova-cli --compare: the differences between an old list file and a new survey, or a second
// list file, written in the form of -f and -E, with the counts on standard error.

#include <string>

#include "cli/options.h"
#include "core/row_runs.h"
#include "export/export_writer.h"
#include "export/list_reader.h"

namespace kova::cli {

// diff(1)'s exit statuses.
inline constexpr int kCompareSame = 0, kCompareDiffer = 1, kCompareTrouble = 2;

// The list of --compare, opened before a survey so that one that is not a list is reported
// before a long walk. Throws ListReadError.
OpenedList OpenOldList(const Options& o);

// Compares `old` with the survey's rows, in their list order, and hands the output to `sink`
// (whose exceptions pass through). `heading`: the heading texts for -H, or null. Returns one of
// the statuses above; the counts and any notes go to standard error.
int CompareWithSurvey(const Options& o, OpenedList& old, const ListRows& rows,
                      const HeadingTexts* heading, const ByteSink& sink);

// --compare OLD --with NEW: two list files, no survey; writes standard output or -o itself.
int CompareListFiles(const Options& o, const HeadingTexts* heading);

}  // namespace kova::cli
