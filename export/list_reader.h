#pragma once
// Reading a list file back as rows, in its own order: its form and encoding told from its bytes
// (see list_lines.h), its lines taken apart, and the lines whose folder and name cannot be told
// apart kept out, each named by its number.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/compare.h"
#include "export/list_lines.h"

namespace kova {

// A file that is not one of the program's lists, or cannot be read: the message names the file
// and, where it is about one, the line.
class ListReadError : public std::runtime_error {
 public:
  enum class Reason { kCannotRead, kNotRegular, kWorkbook, kNotAList };
  ListReadError(Reason reason, std::string file, uint64_t line, int error, const std::string& what)
      : std::runtime_error(what), reason(reason), file(std::move(file)), line(line), error(error) {}

  Reason reason;
  std::string file;   // as the messages name it
  uint64_t line = 0;  // for kNotAList
  int error = 0;      // errno, for kCannotRead
};

// The error in Japanese, for the window.
std::string JapaneseMessage(const ListReadError& e);

// The form of the list whose first bytes are `sample` (the byte-order mark included), or throws
// ListReadError naming `shown` and the first line that is not a row. `complete` says the sample
// is the whole file.
ListFormat DetectListFormat(std::string_view sample, bool complete, const std::string& shown);

// The unreadable rows of a stream: lines (or, for a survey, rows) whose folder and name could
// not be told apart in the list's form.
struct UnreadableRows {
  uint64_t count = 0;
  std::vector<uint64_t> first_numbers;  // the first few numbers
  std::vector<std::string> first_texts;  // for a survey: the folder and name of the first few
};

// Where the records of a list come from: a file's bytes, or a survey's rows written as a list of
// the same form.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // The next record (a line; in the spreadsheet CSV, a record that may span lines) without its
  // line end, and its number. False at the end. Valid until the next call.
  virtual bool NextRecord(std::string_view& record, uint64_t& number) = 0;
  // The same, or, where the source knows the row that the reader would read from its record,
  // that row itself (`direct` set, and `row` filled in): the record is then not made at all.
  virtual bool NextRecordOrRow(std::string_view& record, uint64_t& number, CompareRow& /*row*/,
                               bool& direct) {
    direct = false;
    return NextRecord(record, number);
  }
  virtual void Rewind() = 0;
  // For a survey: the folder and name of the record `number`, for the message about it.
  virtual std::string Describe(uint64_t /*number*/) const { return {}; }
  // Where the name begins in the line of record `number`, when the source knows it; npos
  // otherwise.
  virtual size_t NameAt(uint64_t /*number*/) const { return std::string::npos; }
};

// The rows of a list of the given form, read from `source`: the heading line skipped, the
// split of a path and name that a single separator does not settle taken from the rows before
// and after it when both lie in one folder that begins the line (the rows of a folder stand
// together); any other such line comes with its split not known (CompareRow::split_known). A
// line that is not a row at all is unreadable.
class ListRowStream : public RowStream {
 public:
  // `ordered_by_making`: see RowStream::OrderedByMaking.
  ListRowStream(std::unique_ptr<RecordSource> source, const ListFormat& format,
                bool ordered_by_making = false);
  ~ListRowStream() override;

  bool Next(CompareRow& row) override;
  void Rewind() override;
  char Joiner() const override;
  bool OrderedByMaking() const override { return ordered_by_making_; }

  const ListFormat& format() const { return format_; }
  const UnreadableRows& unreadable() const { return unreadable_; }

 private:
  void ToRow(const ParsedLine& line, uint64_t number, CompareRow& row);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  ListFormat format_;
  bool ordered_by_making_;
  UnreadableRows unreadable_;
};

// A list file opened for reading: its form found from its first bytes. Throws ListReadError
// when it cannot be opened or is not a list. `shown` is the name used in messages.
struct OpenedList {
  ListFormat format;
  std::unique_ptr<ListRowStream> rows;
};
OpenedList OpenListFile(const std::string& path, const std::string& shown);

}  // namespace kova
