#pragma once
// What the walk and the tree fill ask of the window (or of the command-line front end).

#include <cstddef>
#include <string>

#include "core/ff_rec.h"

namespace kova {

class SurveyHost {
 public:
  // Lets the window handle its pending messages: called once per folder entered by the walk and
  // once per record visited by the fill. A Cancel handled here clears SearchRunning.
  virtual void ProcessMessages() = 0;
  // The text of the extension box, as typed (untrimmed).
  virtual std::string ExtensionText() = 0;
  // Appends one result row at the end of the list. The row must copy what it keeps: the record
  // is released after the sort.
  virtual void AppendRow(const FF_Rec& rec) = 0;
  // Called after the walk has read a folder, with the file records it made for it (those the
  // extension let through), in the order they came. They keep their values until the tree is
  // released; only their links change. For a host that counts files as the walk goes on.
  virtual void FolderListed(const FF_Rec* const* files, size_t count) {
    (void)files;
    (void)count;
  }

 protected:
  ~SurveyHost() = default;
};

}  // namespace kova
