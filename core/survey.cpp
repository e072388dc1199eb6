#include "core/survey.h"

#include <algorithm>

#include "core/attributes.h"
#include "core/ext_filter.h"
#include "core/folder_group_sorter.h"

namespace kova {

namespace {

// A folder record whose folder is still to be walked; its entry name is the tail of its Path.
struct PendingFolder {
  FF_Rec* rec;
  size_t name_at;
};

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

// Within a folder, the budget is looked at after every so many files.
constexpr size_t kSpillCheckFiles = 4096;

}  // namespace

// Turns the entries of one folder into records attached below that folder's record.
class Survey::FolderReader final : public EntrySink {
 public:
  FolderReader(Survey& survey, std::string_view path, FF_Rec* parent, std::string_view ext,
               std::vector<PendingFolder>& subfolders)
      : survey_(survey), path_(path), attach_(parent), filter_(ext), subfolders_(subfolders),
        separator_(path.empty() || path.back() != '/' ? "/" : "") {}

  void OnEntry(const DirEntry& e) override {
    if (e.attr & kAttrFolder) {
      if (IsDotName(e.name)) return;
      FF_Rec* rec = survey_.records_.New();
      rec->Path = survey_.texts_.StoreJoined(path_, separator_, e.name);
      rec->Size = e.size;
      rec->Stamp = e.stamp;
      rec->Attr = kAttrFolder;  // folders are entered and never become rows, whatever their bits
      // Attach on FolderLink; the attach point stays. Once files were spilled the tree is not
      // kept: the attach point may be a file record let go.
      if (!survey_.files_spilled_) {
        rec->FileLink = attach_->FolderLink;
        attach_->FolderLink = rec;
      }
      subfolders_.push_back({rec, rec->Path.size() - e.name.size()});
    } else {
      if (!filter_.Passes(e.name)) return;
      FF_Rec* rec = survey_.file_records_.New();
      rec->Path = path_;
      rec->Name = survey_.names_.Store(e.name);
      rec->Size = e.size;
      rec->Stamp = e.stamp;
      rec->Attr = e.attr;
      ++survey_.file_records_made_;
      survey_.folder_files_.push_back(rec);
      if (!survey_.files_spilled_) {
        // Attach on FileLink; the attach point moves to the new record.
        rec->FolderLink = attach_->FileLink;
        attach_->FileLink = rec;
        attach_ = rec;
      }
      // A folder larger than the budget goes to the spill in parts.
      if (survey_.folder_files_.size() % kSpillCheckFiles == 0 && survey_.SpillDue()) {
        survey_.HandOverFolderFiles();
        survey_.SpillFiles();
      }
    }
  }

 private:
  Survey& survey_;
  std::string_view path_;
  FF_Rec* attach_;
  ExtensionFilter filter_;
  std::vector<PendingFolder>& subfolders_;
  std::string_view separator_;
};

void Survey::PrepareRoot(std::string_view folder) {
  RootRec = FF_Rec{};
  root_path_.assign(folder);
  RootRec.Path = root_path_;
  RootRec.Attr = kAttrFolder;
  file_records_made_ = 0;
  files_spilled_ = false;
  files_since_spill_ = 0;
}

void Survey::SpillFilesPast(uint64_t bytes, std::function<void()> spill) {
  spill_past_ = bytes;
  spill_ = std::move(spill);
}

void Survey::HandOverFolderFiles() {
  if (folder_files_.empty()) return;
  if (sorter_ != nullptr) sorter_->Add(folder_files_.data(), folder_files_.size());
  host_.FolderListed(folder_files_.data(), folder_files_.size());
  files_since_spill_ += folder_files_.size();
  folder_files_.clear();
}

bool Survey::SpillDue() const {
  if (spill_past_ == 0) return false;
  const uint64_t held = file_records_.BytesReserved() + names_.BytesReserved() +
                        (files_since_spill_ + folder_files_.size()) * sizeof(FF_Rec*);
  // Putting a big folder's records in order takes half as much again as they hold for each of
  // them (their rows, the sort's keys and numbers), beside them, when they are spilled.
  const uint64_t weighed = held / 2 * 5;
  // The folders' records and paths stay to the walk's end, and the source holds the entries it
  // has read ahead and the listing of the folder being read (one folder of millions of files
  // takes hundreds of MB there): they leave less room for the files, but never less than a
  // quarter, else a tree of many folders would spill after every folder. Below that quarter
  // the source is not asked: its figure takes its lock, once a folder.
  const uint64_t least_room = spill_past_ - spill_past_ / 4 * 3;
  if (weighed <= least_room) return false;
  const uint64_t others =
      records_.BytesReserved() + texts_.BytesReserved() + source_.BytesHeld();
  return weighed > spill_past_ - std::min(others, spill_past_ / 4 * 3);
}

void Survey::SpillFiles() {
  if (files_since_spill_ == 0) return;
  spill_();
  file_records_.ReleaseAll();
  names_.Clear();
  files_spilled_ = true;
  files_since_spill_ = 0;
}

void Survey::SetPtr(std::string_view path, FF_Rec* parent) {
  // One frame per open folder: its handle and its range of sub-folders in `pending`.
  struct Frame {
    FolderSource::Handle handle;
    size_t begin, next, end;
  };
  std::vector<PendingFolder> pending;
  std::vector<Frame> frames;

  auto read = [&](FolderSource::Handle h, std::string_view folder_path, FF_Rec* rec) {
    size_t begin = pending.size();
    frames.push_back({h, begin, begin, begin});  // from here it is closed on every way out
    FolderReader reader(*this, folder_path, rec, host_.ExtensionText(), pending);
    folder_files_.clear();
    source_.ReadAll(h, reader);
    frames.back().end = pending.size();
    HandOverFolderFiles();
    if (SpillDue()) SpillFiles();
  };

  if (parent != &RootRec) walked_outside_root_ = true;
  host_.ProcessMessages();
  if (!SearchRunning) return;
  FolderSource::Handle top = source_.OpenTop(path);
  if (top == FolderSource::kNone) return;
  // The folder's file records hold its path: a copy in the texts, which go with the rows (the
  // caller's text, RootRec's own among them, need not live as long as they do).
  path = texts_.Store(path);
  // A failure of the source (it ran out of descriptors or memory) ends the walk: the folders
  // still open are closed on the way out, the records made so far stay for FreeTree.
  try {
    read(top, path, parent);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      if (frame.next == frame.end) {
        FolderSource::Handle done = frame.handle;
        pending.resize(frame.begin);
        frames.pop_back();
        source_.Close(done);
        continue;
      }
      PendingFolder sub = pending[frame.next++];
      FolderSource::Handle parent_handle = frame.handle;
      host_.ProcessMessages();
      if (!SearchRunning) continue;  // its record stays in the tree, unread
      FolderSource::Handle h =
          source_.OpenChild(parent_handle, sub.rec->Path.substr(sub.name_at), sub.rec->Path);
      if (h == FolderSource::kNone) continue;
      read(h, sub.rec->Path, sub.rec);
    }
  } catch (...) {
    for (const Frame& f : frames) source_.Close(f.handle);
    throw;
  }
}

TextPool Survey::TakeTexts() {
  texts_.Absorb(std::move(names_));
  return std::move(texts_);
}

RecordPool Survey::TakeRecords() {
  RootRec.FolderLink = nullptr;
  RootRec.FileLink = nullptr;
  walked_outside_root_ = false;
  RecordPool taken = std::move(file_records_);
  taken.Absorb(std::move(records_));
  return taken;
}

void Survey::SetListView() {
  if (files_spilled_) return;
  if ((RootRec.FileLink != nullptr || RootRec.FolderLink != nullptr) && SearchRunning)
    SetListView_Loop(&RootRec);
}

void Survey::SetListView_Loop(FF_Rec* rec) {
  // A visit appends the record's row, then visits its FolderLink, then (if still running) its
  // FileLink. `Then` entries stand for the FileLink step of a visit still open.
  struct Step {
    FF_Rec* rec;
    bool then_file_link;
  };
  std::vector<Step> stack{{rec, false}};
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    FF_Rec* r = step.rec;
    if (step.then_file_link) {
      // Once SearchRunning is clear, every open visit returns: nothing more happens.
      if (!SearchRunning) return;
      if (r->FileLink != nullptr) stack.push_back({r->FileLink, false});
      continue;
    }
    host_.ProcessMessages();
    if (!SearchRunning) return;
    if (r->Attr != kAttrFolder && !IsDotName(r->Name)) {
      host_.AppendRow(*r);
      ++FileCount;
    }
    if (r->FolderLink != nullptr) {
      stack.push_back({r, true});
      stack.push_back({r->FolderLink, false});
    } else if (r->FileLink != nullptr) {
      stack.push_back({r->FileLink, false});
    }
  }
}

void Survey::DisposeNode(FF_Rec* rec) noexcept {
  // Releases the FolderLink subtree first, then the record, then goes on along FileLink. A record
  // with a FolderLink subtree is turned below that subtree's top first (its FolderLink takes the
  // top's FileLink, the top's FileLink takes it), which keeps that order and needs no list of
  // records waiting: releasing must not need memory, since it runs in destructors and after a
  // search that ran out of it.
  FF_Rec* cur = rec;
  while (cur != nullptr) {
    if (FF_Rec* sub = cur->FolderLink) {
      cur->FolderLink = sub->FileLink;
      sub->FileLink = cur;
      cur = sub;
      continue;
    }
    FF_Rec* next = cur->FileLink;
    ReleaseRecord(cur);
    cur = next;
  }
}

void Survey::ReleaseRecord(FF_Rec* rec) noexcept {
  // A folder's record has exactly the folder bit; a file's never has it.
  (rec->Attr == kAttrFolder ? records_ : file_records_).Release(rec);
}

void Survey::FreeTree() noexcept {
  if (!walked_outside_root_ || files_spilled_) {
    // (Once files were spilled, the records are not linked into a tree to be visited.)
    // Every record was made below RootRec, so the tree holds every one still in use: they go
    // at once, with no visit of each (a large tree's records lie all over memory).
    records_.ReleaseAll();
    file_records_.ReleaseAll();
  } else {
    if (RootRec.FolderLink != nullptr) DisposeNode(RootRec.FolderLink);
    if (RootRec.FileLink != nullptr) DisposeNode(RootRec.FileLink);
  }
  walked_outside_root_ = false;
  RootRec.FolderLink = nullptr;
  RootRec.FileLink = nullptr;
  if (LiveRecords() == 0) {
    records_.Trim();
    file_records_.Trim();
    // The texts belong to the records; RootRec's path is the survey's own and stays until the
    // next PrepareRoot.
    texts_.Clear();
    names_.Clear();
  }
}

}  // namespace kova
