#include "export/export_writer.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/parallel.h"
#include "core/text_encoding.h"

namespace kova {

namespace {

constexpr size_t kPiece = 1 << 20;
// Rows formatted together by one worker: about a quarter of a megabyte of lines, so the chunks
// held at once add little to the peak memory of a run.
constexpr size_t kChunkRows = 2048;

// Formats rows (or the heading line) in the layout's form and encoding.
class LineMaker {
 public:
  explicit LineMaker(const ExportLayout& layout)
      : layout_(layout),
        separator_(layout.form == LineForm::Clipboard ? '\t' : layout.separator),
        cp932_(layout.encoding == TextEncoding::Cp932) {}

  // Appends the row's line to `out`; true when Shift-JIS had to write "?".
  bool Row(const ResultRow& row, std::string& out) {
    const size_t start = out.size();
    switch (layout_.form) {
      case LineForm::File: AppendFileRowLine(row, separator_, out); break;
      case LineForm::Clipboard: AppendClipRowLine(row, out); break;
      case LineForm::Sheet: AppendSheetRowLine(row, out); break;
    }
    return cp932_ && encoder_.EncodeTail(out, start);
  }

  bool Heading(std::string& out) {
    line_.clear();
    if (layout_.form == LineForm::Sheet)
      AppendSheetHeadingLine(*layout_.heading, line_);
    else
      AppendHeadingLine(*layout_.heading, separator_, line_);
    if (cp932_) return encoder_.Append(line_, out);
    out += line_;
    return false;
  }

 private:
  const ExportLayout& layout_;
  const char separator_;
  const bool cp932_;
  std::string line_;
  Cp932Encoder encoder_;
};

// The first bytes: the byte-order mark and the heading line, as asked.
ExportStats Preamble(const ExportLayout& layout, std::string& out) {
  ExportStats stats;
  if (layout.encoding == TextEncoding::Utf8Bom) out += "\xEF\xBB\xBF";
  if (layout.heading != nullptr) {
    LineMaker maker(layout);
    stats.substituted_lines += maker.Heading(out);
  }
  return stats;
}

ExportStats WriteOnOneThread(const std::vector<ResultRow>& rows, const ExportLayout& layout,
                             const ByteSink& sink) {
  std::string out;
  out.reserve(kPiece + 4096);
  ExportStats stats = Preamble(layout, out);
  LineMaker maker(layout);
  for (const ResultRow& row : rows) {
    stats.substituted_lines += maker.Row(row, out);
    ++stats.rows;
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
  }
  if (!out.empty()) sink(out);
  return stats;
}

// Chunks of rows formatted by helper threads into a ring of slots, handed to the sink by the
// calling thread in order. A helper takes the next chunk only when its slot has been written,
// so at most `slots` chunks are held at once.
class ChunkPipeline {
 public:
  ChunkPipeline(const std::vector<ResultRow>& rows, const ExportLayout& layout, size_t slots)
      : rows_(rows), layout_(layout), chunks_((rows.size() + kChunkRows - 1) / kChunkRows),
        slots_(slots) {}

  ~ChunkPipeline() { StopHelpers(); }

  // Starts up to `helpers` threads; false when none could be started.
  bool Start(unsigned helpers) {
    for (unsigned i = 0; i < helpers; ++i) {
      try {
        threads_.emplace_back([this] { Help(); });
      } catch (const std::system_error&) {
        break;  // no more threads now: those running do the work
      }
    }
    return !threads_.empty();
  }

  // Hands every chunk to the sink in order; rethrows what a helper or the sink threw.
  uint64_t Drain(const ByteSink& sink) {
    uint64_t substituted = 0;
    for (size_t c = 0; c < chunks_; ++c) {
      Slot& slot = slots_[c % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        chunk_done_.wait(lock, [&] { return slot.ready_chunk == c || failure_; });
        if (failure_) break;
      }
      try {
        sink(slot.bytes);
      } catch (...) {
        StopHelpers();
        throw;
      }
      substituted += slot.substituted;
      std::lock_guard<std::mutex> lock(mutex_);
      ++written_;
      slot_free_.notify_all();
    }
    StopHelpers();
    if (failure_) std::rethrow_exception(failure_);
    return substituted;
  }

 private:
  struct Slot {
    std::string bytes;
    uint64_t substituted = 0;
    size_t ready_chunk = SIZE_MAX;
  };

  void Help() {
    LineMaker maker(layout_);
    for (;;) {
      size_t c;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        slot_free_.wait(lock, [&] {
          return stop_ || next_ >= chunks_ || next_ < written_ + slots_.size();
        });
        if (stop_ || next_ >= chunks_) return;
        c = next_++;
      }
      Slot& slot = slots_[c % slots_.size()];
      try {
        slot.bytes.clear();
        slot.substituted = 0;
        const size_t end = std::min(rows_.size(), (c + 1) * kChunkRows);
        for (size_t i = c * kChunkRows; i < end; ++i)
          slot.substituted += maker.Row(rows_[i], slot.bytes);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        stop_ = true;
        chunk_done_.notify_all();
        slot_free_.notify_all();
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      slot.ready_chunk = c;
      chunk_done_.notify_all();
    }
  }

  void StopHelpers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      slot_free_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  const std::vector<ResultRow>& rows_;
  const ExportLayout& layout_;
  const size_t chunks_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable chunk_done_, slot_free_;
  size_t next_ = 0;     // the next chunk a helper takes
  size_t written_ = 0;  // chunks handed to the sink
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace

ExportStats WriteExport(const std::vector<ResultRow>& rows, const ExportLayout& layout,
                        const ByteSink& sink) {
  return WriteExport(rows, layout, sink, WorkerBudget());
}

ExportStats WriteExport(const std::vector<ResultRow>& rows, const ExportLayout& layout,
                        const ByteSink& sink, unsigned workers) {
  if (workers <= 1 || rows.size() < 2 * kChunkRows) return WriteOnOneThread(rows, layout, sink);
  // The calling thread hands the chunks on; the others format them.
  const unsigned helpers = workers - 1;
  ChunkPipeline pipeline(rows, layout, static_cast<size_t>(helpers) + 2);
  if (!pipeline.Start(helpers)) return WriteOnOneThread(rows, layout, sink);
  std::string first;
  ExportStats stats = Preamble(layout, first);
  if (!first.empty()) sink(first);
  stats.substituted_lines += pipeline.Drain(sink);
  stats.rows = rows.size();
  return stats;
}

}  // namespace kova
