#pragma once
// The record tree of one search: the folder walk that builds it, the fill that turns its file
// records into result rows, and its release. Runs on the caller's thread; the host's
// ProcessMessages() is where a Cancel can clear SearchRunning.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ff_rec.h"
#include "core/folder_source.h"
#include "core/survey_host.h"
#include "core/text_pool.h"

namespace kova {

class FolderGroupSorter;

class Survey {
 public:
  // Non-owning: both must outlive the survey.
  Survey(FolderSource& source, SurveyHost& host) : source_(source), host_(host) {}
  ~Survey() { FreeTree(); }
  Survey(const Survey&) = delete;
  Survey& operator=(const Survey&) = delete;

  // Set by the search command, cleared by Cancel and at the search's end.
  bool SearchRunning = false;
  // Rows appended by the current search.
  int64_t FileCount = 0;
  // Stands for the searched folder; its two links are the roots of the tree. Never released.
  FF_Rec RootRec{};

  // Sets RootRec for a walk of `folder`: its path, Attr 16, no links. Call after FreeTree().
  void PrepareRoot(std::string_view folder);

  // Walks `path` and every sub-folder below it, attaching one record per kept entry below
  // `parent`. Each folder's entries are read whole before its sub-folders are walked, in the
  // order they came: the tree, the order of the host's ProcessMessages() calls and what a Cancel
  // leaves are those of descending at once, and only one folder's listing is held per level.
  void SetPtr(std::string_view path, FF_Rec* parent);

  // Past `bytes` of memory (the file records, their names and a pointer to each, weighed by
  // what ordering them takes besides; the folders' records and paths; what the source holds)
  // the walk calls `spill` at the end of a folder, or within one after every 4096 files, once those
  // files are handed to the sorter and the host; once it returns the file records made so far
  // are let go. From the first spill on, the tree holds no file records and SetListView has
  // nothing to show. 0, as at the start: never. Called before the walk.
  void SpillFilesPast(uint64_t bytes, std::function<void()> spill);
  // Whether file records were let go by a spill since PrepareRoot.
  bool FilesSpilled() const { return files_spilled_; }

  // Appends one row per file record, in visiting order, counting them in FileCount. Nothing
  // once files were spilled.
  void SetListView();
  void SetListView_Loop(FF_Rec* rec);

  // Releases `rec` and everything reachable from it; loops instead of recursing, so a chain as
  // long as the number of records cannot exhaust the stack. Needs no memory.
  void DisposeNode(FF_Rec* rec) noexcept;
  // Releases every record below RootRec and clears its links; harmless when already empty.
  // Needs no memory.
  void FreeTree() noexcept;

  // Hands over the store of the records' texts (paths and names), for a caller whose rows keep
  // views of them instead of copies (see RowTable::AdoptTexts). Call after the walk; the
  // records stay valid as long as the pool taken does. The next walk starts a new store.
  TextPool TakeTexts();
  // Hands over the records themselves, for a caller that reads file records after the survey
  // (a list written straight from them). The tree is empty from here, as after FreeTree; the
  // records stay valid as long as the pool taken does.
  RecordPool TakeRecords();

  // The sorter that each folder's file records are handed to as the walk reads them (see
  // FolderGroupSorter::Add); null, as at the start, for none. Non-owning.
  void SortFoldersWith(FolderGroupSorter* sorter) { sorter_ = sorter; }

  size_t LiveRecords() const { return records_.Live() + file_records_.Live(); }
  // File records made by the walks since PrepareRoot: the running count a progress display shows.
  uint64_t FileRecordsMade() const { return file_records_made_; }
  uint64_t UnreadableFolders() const { return source_.UnreadableFolders(); }

 private:
  class FolderReader;

  // The file records of the folder being read so far to the sorter and the host, then to a
  // spill when their memory is past the budget.
  void HandOverFolderFiles();
  bool SpillDue() const;
  void SpillFiles();
  // Releases `rec` to the pool it came from.
  void ReleaseRecord(FF_Rec* rec) noexcept;

  FolderSource& source_;
  SurveyHost& host_;
  // Folder records and their paths stay for the whole walk (the walk opens folders by them, and
  // file records point to their folder's path); file records and their names may go earlier,
  // to a spill.
  RecordPool records_;
  RecordPool file_records_;
  TextPool texts_;  // the folders' paths
  TextPool names_;  // the files' names
  std::string root_path_;  // RootRec's
  uint64_t file_records_made_ = 0;
  // A walk attached records below a record that need not be in RootRec's tree: then only a
  // visit of the tree tells which records it holds.
  bool walked_outside_root_ = false;
  std::vector<const FF_Rec*> folder_files_;  // the file records of the folder being read
  FolderGroupSorter* sorter_ = nullptr;
  uint64_t spill_past_ = 0;
  std::function<void()> spill_;
  bool files_spilled_ = false;
  uint64_t files_since_spill_ = 0;  // handed to the sorter since the last spill
};

}  // namespace kova
