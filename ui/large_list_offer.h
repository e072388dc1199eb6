#pragma once
// A search whose list is too large for the window's memory is not shown: the window says so and
// offers to write the whole list, merged from its runs on disk, to a CSV or TAB text file.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/list_rows.h"
#include "ui/export_commands.h"
#include "ui/window_dialogs.h"

namespace kova::ui {

// The box's message for a list of `files` files.
std::string LargeListMessage(uint64_t files);

// The error that ends a search whose runs could not be written, `reason` the core's.
std::string SpillFailureMessage(std::string_view reason);

// Asks where `list` goes and writes it there through the export command, or nowhere.
void OfferWholeList(const ListRows& list, WindowDialogs& dialogs, ExportCommands& exports);

}  // namespace kova::ui
