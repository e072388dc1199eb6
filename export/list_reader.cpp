#include "export/list_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>

#include "core/bytes.h"
#include "core/text_encoding.h"

namespace kova {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kListedUnreadable = 20;
// Lines whose split waits for the next row that settles its own. Past this many, the first of
// them has no such row near enough.
constexpr size_t kMostPending = 4096;

// Bytes of `s` that are not part of a well-formed UTF-8 sequence, and of multi-byte sequences.
void CountUtf8(std::string_view s, size_t& bad, size_t& multi) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    // Most of a list is ASCII: eight bytes at a time while they are.
    for (uint64_t eight; i + 8 <= n; i += 8) {
      std::memcpy(&eight, p + i, 8);
      if (eight & 0x8080808080808080ull) break;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c < 0x80) { ++i; continue; }
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
    if (ok && IsValidUtf8(s.substr(i, len))) {
      multi += len;
      i += len;
    } else {
      ++bad;
      ++i;
    }
  }
}

// Bytes that cannot stand where they stand in Shift-JIS.
size_t CountBadCp932(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t bad = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = p[i];
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) { ++i; continue; }
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead && i + 1 < s.size()) {
      const unsigned char t = p[i + 1];
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) { i += 2; continue; }
    }
    ++bad;
    ++i;
  }
  return bad;
}

// The records of `text` in the form: lines, or for the spreadsheet CSV records that may span
// lines. Each without its line end; `numbers` gets the number of each record's first line.
void SplitRecords(std::string_view text, bool sheet, size_t most,
                  std::vector<std::string_view>& records, std::vector<uint64_t>& numbers) {
  uint64_t line = 1;
  while (!text.empty() && records.size() < most) {
    size_t end = sheet ? SheetRecordEnd(text) : text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    std::string_view rec = text.substr(0, end);
    numbers.push_back(line);
    for (char c : rec) line += c == '\n';
    ++line;
    if (!rec.empty() && rec.back() == '\r') rec.remove_suffix(1);
    if (rec.empty()) {  // a blank line, which the reader passes by too
      numbers.pop_back();
    } else {
      records.push_back(rec);
    }
    text.remove_prefix(std::min(text.size(), end + 1));
  }
}

// Shift-JIS to UTF-8; ASCII alone, the most of most names, stands for itself where code page 932
// maps it so (asked of the converter once).
void DecodeShiftJis(std::string_view bytes, std::string& out) {
  static const bool ascii_is_ascii = [] {
    std::string all;
    for (int c = 1; c < 0x80; ++c) all.push_back(static_cast<char>(c));
    return DecodeCp932(all) == all;
  }();
  if (ascii_is_ascii && IsAscii(bytes))
    out.assign(bytes);
  else
    out = DecodeCp932(bytes);
}

bool ParseRecord(std::string_view record, const ListFormat& f, ParsedLine& out,
                 std::string& scratch) {
  if (f.form != LineForm::Sheet) return ParsePlainLine(record, f.form, f.separator, out);
  if (f.encoding == TextEncoding::Cp932) {
    DecodeShiftJis(record, scratch);
    record = scratch;
  }
  return ParseSheetRecord(record, out);
}

}  // namespace

ListFormat DetectListFormat(std::string_view sample, bool complete, const std::string& shown) {
  ListFormat format;
  if (sample.substr(0, 4) == std::string_view("PK\x03\x04", 4))
    throw ListReadError(ListReadError::Reason::kWorkbook, shown, 0, 0,
                        shown + ": a workbook, which is not read back; compare a CSV or TXT list");
  const bool bom = sample.substr(0, 3) == kBom;
  if (bom) sample.remove_prefix(3);
  // A sample cut short may end inside a character or a record: only its whole lines count.
  if (!complete) {
    const size_t last = sample.rfind('\n');
    sample = sample.substr(0, last == std::string_view::npos ? 0 : last + 1);
  }
  if (bom) {
    format.encoding = TextEncoding::Utf8Bom;
  } else {
    // The plain UTF-8 lists keep a name's exact bytes, which need not be UTF-8: the encoding
    // whose rules fewer bytes break is the list's.
    size_t bad8 = 0, multi = 0;
    CountUtf8(sample, bad8, multi);
    const size_t bad_sjis = bad8 == 0 ? 0 : CountBadCp932(sample);
    format.encoding = bad8 > 0 && bad_sjis < bad8 ? TextEncoding::Cp932 : TextEncoding::Utf8;
  }

  struct Candidate {
    LineForm form;
    char separator;
  };
  // The spreadsheet CSV first: where its records read the same as plain CSV lines, either reads
  // them alike, and where they differ only it rejects what it would not have written.
  const Candidate candidates[] = {{LineForm::Sheet, ','},
                                  {LineForm::File, ','},
                                  {LineForm::File, '\t'},
                                  {LineForm::Clipboard, '\t'}};
  constexpr size_t kSampleRecords = 200;
  size_t best_rows = 0;
  bool best_first = false;
  std::vector<std::string_view> best_records;
  std::vector<uint64_t> best_numbers;
  std::vector<bool> best_ok;
  ParsedLine parsed;
  std::string scratch;
  bool chosen = false;
  for (const Candidate& c : candidates) {
    ListFormat f = format;
    f.form = c.form;
    f.separator = c.separator;
    std::vector<std::string_view> records;
    std::vector<uint64_t> numbers;
    SplitRecords(sample, c.form == LineForm::Sheet, kSampleRecords, records, numbers);
    std::vector<bool> ok(records.size());
    size_t rows = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      ok[i] = ParseRecord(records[i], f, parsed, scratch);
      rows += ok[i];
    }
    if (!chosen || rows > best_rows) {
      chosen = true;
      best_rows = rows;
      best_first = !ok.empty() && ok[0];
      format.form = c.form;
      format.separator = c.separator;
      best_records = std::move(records);
      best_numbers = std::move(numbers);
      best_ok = std::move(ok);
    }
  }
  if (best_records.empty()) return format;  // an empty list
  format.heading = !best_first;
  // A first line that is no row is the heading line: six texts, five separators.
  if (format.heading && best_rows == 0 && best_records.size() == 1) {
    const std::string_view h = best_records[0];
    const size_t commas = std::count(h.begin(), h.end(), ','), tabs = std::count(h.begin(), h.end(), '\t');
    if (tabs == 5 || tabs == 6) {
      format.form = LineForm::File;
      format.separator = '\t';
      return format;
    }
    if (commas >= 5) {
      format.form = LineForm::File;
      format.separator = ',';
      return format;
    }
  }
  // Not one of the program's lists: no row at all, or as many lines that are none as rows.
  const size_t others = best_records.size() - best_rows - (format.heading ? 1 : 0);
  if (best_rows == 0 || others * 2 >= best_records.size()) {
    size_t first_bad = format.heading ? 1 : 0;
    while (first_bad < best_ok.size() && best_ok[first_bad]) ++first_bad;
    if (first_bad >= best_ok.size()) first_bad = 0;
    throw ListReadError(ListReadError::Reason::kNotAList, shown, best_numbers[first_bad], 0,
                        shown + ":" + std::to_string(best_numbers[first_bad]) +
                        ": not a line of a list that kova writes");
  }
  return format;
}

namespace {

// A list file's records, read a megabyte at a time.
class FileRecords : public RecordSource {
 public:
  FileRecords(int fd, std::string shown, const ListFormat& format)
      : fd_(fd), shown_(std::move(shown)), sheet_(format.form == LineForm::Sheet) {}
  ~FileRecords() override { close(fd_); }

  bool NextRecord(std::string_view& record, uint64_t& number) override {
    if (!started_) Rewind();
    for (;;) {
      std::string_view rest = Held().substr(at_);
      size_t end = sheet_ ? SheetRecordEnd(rest) : rest.find('\n');
      if (end == std::string_view::npos && !eof_) {
        Fill();
        continue;
      }
      if (rest.empty()) return false;
      if (end == std::string_view::npos) end = rest.size();
      record = rest.substr(0, end);
      number = line_;
      // Only a record of the spreadsheet CSV spans lines; a plain line ends at its first LF.
      if (sheet_) line_ += std::count(record.begin(), record.end(), '\n');
      ++line_;
      at_ += std::min(rest.size(), end + 1);
      if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
      return true;
    }
  }

  void Rewind() override {
    if (lseek(fd_, 0, SEEK_SET) < 0)
      throw ListReadError(ListReadError::Reason::kCannotRead, shown_, 0, errno,
                          shown_ + ": cannot be read a second time: " + std::strerror(errno));
    held_ = 0;
    at_ = 0;
    eof_ = false;
    line_ = 1;
    started_ = true;
    Fill();
    if (Held().substr(0, 3) == kBom) at_ = 3;
  }

 private:
  void Fill() {
    // The bytes not taken yet go to the front; the room is not cleared before a read fills it.
    if (held_ > at_) std::memmove(buffer_.get(), buffer_.get() + at_, held_ - at_);
    held_ -= at_;
    at_ = 0;
    constexpr size_t kRead = 1 << 20;
    if (room_ < held_ + kRead) {
      room_ = std::max(2 * room_, held_ + kRead);
      std::unique_ptr<char[]> bigger(new char[room_]);
      if (held_ > 0) std::memcpy(bigger.get(), buffer_.get(), held_);
      buffer_ = std::move(bigger);
    }
    ssize_t n;
    do n = read(fd_, buffer_.get() + held_, kRead);
    while (n < 0 && errno == EINTR);
    if (n < 0)
      throw ListReadError(ListReadError::Reason::kCannotRead, shown_, 0, errno,
                          shown_ + ": " + std::strerror(errno));
    held_ += static_cast<size_t>(n);
    if (n == 0) eof_ = true;
  }

  std::string_view Held() const { return {buffer_.get(), held_}; }

  int fd_;
  std::string shown_;
  bool sheet_;
  std::unique_ptr<char[]> buffer_;
  size_t room_ = 0, held_ = 0;  // its size, and the bytes read into it
  size_t at_ = 0;
  bool eof_ = false;
  bool started_ = false;
  uint64_t line_ = 1;
};

}  // namespace

struct ListRowStream::Impl {
  std::unique_ptr<RecordSource> source;
  bool first = true;
  std::string scratch;
  std::optional<Cp932Encoder> encoder;
  struct Waiting {
    ParsedLine line;
    uint64_t number;
  };
  std::deque<Waiting> pending;  // not settled yet, after `last_path`
  std::deque<Waiting> ready;    // settled, in order
  std::string last_path;        // of the last settled row, as the list holds it
  ParsedLine line;              // the record being read
  std::string decoded_path, decoded_text;  // a Shift-JIS path and its UTF-8
  bool decoded_any = false;
  bool have_last = false;
};

ListRowStream::ListRowStream(std::unique_ptr<RecordSource> source, const ListFormat& format,
                             bool ordered_by_making)
    : impl_(std::make_unique<Impl>()), format_(format), ordered_by_making_(ordered_by_making) {
  impl_->source = std::move(source);
  if (format.form == LineForm::Sheet && format.encoding == TextEncoding::Cp932)
    impl_->encoder.emplace();
}

ListRowStream::~ListRowStream() = default;

void ListRowStream::Rewind() {
  impl_->source->Rewind();
  impl_->first = true;
  impl_->pending.clear();
  impl_->ready.clear();
  impl_->have_last = false;
  unreadable_ = {};
}

void ListRowStream::ToRow(const ParsedLine& line, uint64_t number, CompareRow& row) {
  row.split_known = line.settled();
  const std::string_view path = row.split_known ? line.path() : std::string_view(line.joined);
  const std::string_view name = row.split_known ? line.name() : std::string_view();
  if (format_.encoding == TextEncoding::Cp932) {
    if (format_.form == LineForm::Sheet) {
      // Read as text: the key is the Shift-JIS the writer would make of it.
      row.path_text.assign(path);
      row.name_text.assign(name);
      row.path.clear();
      row.name.clear();
      impl_->encoder->Append(path, row.path);
      impl_->encoder->Append(name, row.name);
    } else {
      // The rows of a folder share its path: it is decoded once for them.
      Impl& m = *impl_;
      if (!m.decoded_any || path != m.decoded_path) {
        m.decoded_path.assign(path);
        DecodeShiftJis(path, m.decoded_text);
        m.decoded_any = true;
      }
      row.path_text = m.decoded_text;
      row.path.assign(path);
      row.name.assign(name);
      DecodeShiftJis(name, row.name_text);
    }
  } else {
    row.SetUtf8(ResultRow{path, name, line.size, line.attr, line.stamp}, number);
    row.split_known = line.settled();
    return;
  }
  row.size = line.size;
  row.attr = line.attr;
  row.stamp = line.stamp;
  row.line = number;
}

bool ListRowStream::Next(CompareRow& row) {
  Impl& m = *impl_;
  auto unreadable = [&](uint64_t number) {
    if (unreadable_.count++ < kListedUnreadable) {
      unreadable_.first_numbers.push_back(number);
      unreadable_.first_texts.push_back(m.source->Describe(number));
    }
  };
  auto settle_pending = [&](const std::string_view* next_path) {
    // A line between two rows of one folder lies in that folder, whose path then begins it.
    for (Impl::Waiting& w : m.pending) {
      const bool fits = next_path != nullptr && m.have_last && *next_path == m.last_path &&
                        w.line.joined.size() > m.last_path.size() + 1 &&
                        std::string_view(w.line.joined).substr(0, m.last_path.size()) == m.last_path &&
                        w.line.joined[m.last_path.size()] == Joiner();
      if (fits) w.line.name_at = m.last_path.size() + 1;
      m.ready.push_back(std::move(w));
    }
    m.pending.clear();
  };
  while (m.ready.empty()) {
    std::string_view record;
    uint64_t number = 0;
    bool direct = false;
    if (!m.source->NextRecordOrRow(record, number, row, direct)) {
      settle_pending(nullptr);
      if (m.ready.empty()) return false;
      break;
    }
    if (direct) {
      if (row.path != m.last_path) m.last_path.assign(row.path);
      m.have_last = true;
      if (m.pending.empty()) return true;
      // Lines wait before it for a row that settles them: it joins the queue as its line.
      ParsedLine joined;
      joined.joined = row.path + std::string(1, Joiner()) + row.name;
      joined.name_at = row.path.size() + 1;
      joined.size = row.size, joined.attr = row.attr, joined.stamp = row.stamp;
      const std::string_view path = row.path;
      settle_pending(&path);
      m.ready.push_back({std::move(joined), number});
      continue;
    }
    const bool first = m.first;
    m.first = false;
    if (first && format_.heading) continue;
    if (record.empty()) continue;  // a blank line an editor left: no row, and nothing lost
    ParsedLine& line = m.line;  // kept from row to row, with its room
    if (!ParseRecord(record, format_, line, m.scratch)) {
      unreadable(number);
      continue;
    }
    if (!line.settled()) line.name_at = m.source->NameAt(number);
    if (!line.settled()) {
      if (m.pending.size() >= kMostPending) {
        m.ready.push_back(std::move(m.pending.front()));
        m.pending.pop_front();
      }
      m.pending.push_back({line, number});
      continue;
    }
    const std::string_view path = line.path();
    if (!m.pending.empty()) settle_pending(&path);
    if (m.last_path != path) m.last_path.assign(path);
    m.have_last = true;
    if (m.ready.empty()) {  // nothing waits before it: straight into the row
      ToRow(line, number, row);
      return true;
    }
    m.ready.push_back({line, number});
  }
  ToRow(m.ready.front().line, m.ready.front().number, row);
  m.ready.pop_front();
  return true;
}

std::string JapaneseMessage(const ListReadError& e) {
  switch (e.reason) {
    case ListReadError::Reason::kWorkbook:
      return e.file + " は Excel ブックです。比較できるのは CSV とテキストの一覧です。";
    case ListReadError::Reason::kNotAList:
      return e.file + " の " + std::to_string(e.line) +
             " 行目は、このプログラムが書き出す一覧の行ではありません。";
    case ListReadError::Reason::kNotRegular:
      return e.file + " はファイルではありません。";
    case ListReadError::Reason::kCannotRead:
      break;
  }
  return e.file + " を読めません: " + std::strerror(e.error);
}

char ListRowStream::Joiner() const {
  return format_.form == LineForm::File ? format_.separator : '\t';
}

OpenedList OpenListFile(const std::string& path, const std::string& shown) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    throw ListReadError(ListReadError::Reason::kCannotRead, shown, 0, errno,
                        shown + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw ListReadError(ListReadError::Reason::kNotRegular, shown, 0, 0, shown + ": not a regular file");
  }
  // The form is told from the first megabytes; the records are then read from the start.
  constexpr size_t kSample = 4 << 20;
  std::string sample(kSample, '\0');
  size_t got = 0;
  while (got < kSample) {
    const ssize_t n = read(fd, sample.data() + got, kSample - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      throw ListReadError(ListReadError::Reason::kCannotRead, shown, 0, error,
                          shown + ": " + std::strerror(error));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  sample.resize(got);
  OpenedList opened;
  try {
    opened.format = DetectListFormat(sample, got < kSample, shown);
  } catch (...) {
    close(fd);
    throw;
  }
  auto records = std::make_unique<FileRecords>(fd, shown, opened.format);  // owns fd from here
  opened.rows = std::make_unique<ListRowStream>(std::move(records), opened.format);
  return opened;
}

}  // namespace kova
