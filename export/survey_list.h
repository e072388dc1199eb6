#pragma once
// Rows as the records of a list of a given form: each row written as the export writer writes
// it and read back by the list reader. A survey is compared with an old list as the list it
// would write now, and a list of another form or encoding as the list it would be in the old
// one's: what that form cannot hold is lost the same way on both sides.

#include <memory>

#include "core/list_rows.h"
#include "core/row_runs.h"
#include "export/list_reader.h"

namespace kova {

// The rows in order, as a list of `format` (its heading ignored); `rows` must outlive it.
std::unique_ptr<ListRowStream> SurveyAsList(const RowRuns& rows, const ListFormat& format);
// The same for a list read a window at a time (merged from runs on disk).
std::unique_ptr<ListRowStream> SurveyAsList(const ListRows& rows, const ListFormat& format);

// The rows of `list` as a list of `format`; `list` must outlive it.
std::unique_ptr<ListRowStream> ListAsList(RowStream& list, const ListFormat& format);

// Whether two forms read back alike: the same form and separator, both Shift-JIS or both UTF-8.
bool SameListForm(const ListFormat& a, const ListFormat& b);

}  // namespace kova
