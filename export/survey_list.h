#pragma once
// A survey's rows as the records of a list of a given form: each row written as the export
// writes it and read back by the list reader, so that the survey is compared with an old list as
// the list it would write now, with what that form cannot hold lost the same way.

#include <memory>

#include "core/row_runs.h"
#include "export/list_reader.h"

namespace kova {

// The rows in order, as a list of `format` (its heading ignored); `rows` must outlive it.
std::unique_ptr<ListRowStream> SurveyAsList(const RowRuns& rows, const ListFormat& format);

}  // namespace kova
