/*
 * Compares two streams of list rows, sending the difference lines to a sink and the notes and
 * counts to standard error. Both entry points meet in Compare, which runs the comparison, finishes
 * the writer and only then calls Report, because the counts it prints come from the completed run.
 * CompareWithSurvey first renders the survey in the old list's format. CompareListFiles opens both
 * lists itself, rewrites one when their formats differ, and looks after the output file or
 * standard output.
 */
#include "cli/cli_compare.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "core/compare.h"
#include "export/difference_lines.h"
#include "export/survey_list.h"
#include "platform/output_file.h"

namespace kova::cli {

namespace {

void Note(const std::string& message) { std::cerr << "kova-cli: " << message << "\n"; }


// Only Csv separates with a comma; every other form, Clip and Sheet included, gets a tab. The
// heading pointer is passed on as given, so its texts must outlive the layout.
ExportLayout LayoutOf(const Options& o, const HeadingTexts* heading) {
  ExportLayout layout;
  switch (o.form) {
    case OutputForm::Csv:
    case OutputForm::Txt: layout.form = LineForm::File; break;
    case OutputForm::Clip: layout.form = LineForm::Clipboard; break;
    case OutputForm::Sheet:
    case OutputForm::Xlsx:  // refused with --compare by the options
      layout.form = LineForm::Sheet;
      break;
  }
  layout.separator = o.form == OutputForm::Csv ? ',' : '\t';
  layout.encoding = o.encoding;
  layout.heading = heading;
  return layout;
}

// `numbers` may hold fewer entries than `count`, the full total, and the ellipsis marks the
// difference: {3, 8} with a count of 5 gives "3, 8, ...", with a count of 2 just "3, 8".
std::string Numbers(const std::vector<uint64_t>& numbers, uint64_t count) {
  std::string s;
  for (uint64_t n : numbers) s += (s.empty() ? "" : ", ") + std::to_string(n);
  if (count > numbers.size()) s += ", ...";
  return s;
}

// The notes and the counts, on standard error; true when a row could not be compared.
bool Report(const Options& o, const CompareOutcome& out, const ListRowStream& old_rows,
            const ListRowStream& new_rows, const std::string& new_shown, bool new_is_survey) {
  const std::string& old_shown = o.compare_old;
  // Only unreadable rows set this. The notes on the hash, on files that look alike and on joined
  // differences inform the user and leave the exit status alone.
  bool trouble = false;
  if (out.by_hash) {
    Note((out.old_out_of_order ? old_shown : new_shown) + ":" +
         std::to_string(out.out_of_order_line) +
         ": not in the order kova writes (edited, or from another version): compared by a hash of "
         "the folders and names instead, which holds " + old_shown + " in memory");
  }
  if (out.alike_old + out.alike_new > 0) {
    std::string examples;
    for (const std::string& e : out.alike_examples) examples += (examples.empty() ? "" : ", ") + e;
    Note(std::to_string(out.alike_old + out.alike_new) + " file(s) have the folder and name of the "
         "file before them as the list holds them" +
         (old_rows.format().encoding == TextEncoding::Cp932
              ? std::string(" (Shift-JIS writes \"?\" for what it cannot hold)")
              : std::string()) +
         ", matched in their order: " + examples);
  }
  if (out.joined > 0)
    Note(std::to_string(out.joined) + " difference(s) of files whose folder and name " +
         DescribeFormat(old_rows.format()) + " cannot tell apart: their folder field holds both, "
         "as the line does (-f sheet lists keep them apart)");
  const UnreadableRows& bad_old = old_rows.unreadable();
  if (bad_old.count > 0) {
    trouble = true;
    Note(old_shown + ": " + std::to_string(bad_old.count) + " line(s) cannot be read (line " +
         Numbers(bad_old.first_numbers, bad_old.count) +
         "): not a row, or its folder and name cannot be told apart in " +
         DescribeFormat(old_rows.format()) + "; they are left out of the comparison");
  }
  const UnreadableRows& bad_new = new_rows.unreadable();
  if (bad_new.count > 0) {
    trouble = true;
    // Survey rows come from no file the user could open at a line, so the unreadable ones are
    // shown by their texts instead of by line numbers.
    if (new_is_survey) {
      std::string names;
      for (const std::string& t : bad_new.first_texts) names += (names.empty() ? "" : ", ") + t;
      if (bad_new.count > bad_new.first_texts.size()) names += ", ...";
      Note(std::to_string(bad_new.count) + " file(s) of " + new_shown +
           " cannot be compared: a " + DescribeFormat(old_rows.format()) +
           " list cannot tell their folder and name apart (" + names + ")");
    } else {
      Note(new_shown + ": " + std::to_string(bad_new.count) + " line(s) cannot be read (line " +
           Numbers(bad_new.first_numbers, bad_new.count) + "); they are left out of the comparison");
    }
  }
  // The labels mean added, removed, changed and moved, in that order. This line is written even
  // when all four are zero.
  Note("追加 " + std::to_string(out.added) + ", 削除 " + std::to_string(out.removed) + ", 変更 " +
       std::to_string(out.changed) + ", 移動 " + std::to_string(out.moved) + " (" +
       std::to_string(out.old_rows) + " rows in " + old_shown + ", " +
       std::to_string(out.new_rows) + " in " + new_shown + ")");
  return trouble;
}

// The two streams compared, and what each was read as: a list of another form or encoding than
// the other is compared as the list it would be in the other's form (Shift-JIS where either is).
struct Sides {
  // Neither stream is owned here: whoever fills in a Sides keeps both alive until Compare returns.
  RowStream* old_rows;
  RowStream* new_rows;
  const ListRowStream* projected = nullptr;  // the side written anew, when one was
  std::string projected_shown;
};

// `old_list` and `new_list` are the lists Report describes, while `sides` holds the streams really
// compared. They differ when one list was rewritten in the other's format.
int Compare(const Options& o, const ListRowStream& old_list, const ListRowStream& new_list,
            const Sides& sides, const std::string& new_shown, bool new_is_survey,
            const HeadingTexts* heading, const ByteSink& sink) {
  // The lines are written as the differences come from the end of the comparison, none kept.
  DifferenceWriter writer(LayoutOf(o, heading), sink);
  const CompareOutcome out = CompareLists(
      *sides.old_rows, *sides.new_rows, {}, [&](const Difference& d) { writer.Add(d); });
  const ExportStats stats = writer.Finish();
  bool trouble = Report(o, out, old_list, new_list, new_shown, new_is_survey);
  // Report looks at the lists as they were opened, so rows lost in the rewriting are counted here.
  // Returning waits until after this and the next note, so that one run shows them all.
  if (sides.projected != nullptr && sides.projected->unreadable().count > 0) {
    trouble = true;
    Note(std::to_string(sides.projected->unreadable().count) + " row(s) of " + sides.projected_shown +
         " cannot be compared as " + DescribeFormat(sides.projected->format()));
  }
  if (stats.substituted_lines > 0)
    Note("warning: " + std::to_string(stats.substituted_lines) +
         " line(s) hold characters that Shift-JIS cannot hold, written as \"?\" "
         "(--encoding utf-8 keeps them)");
  // Trouble outranks the result: one unreadable line with no differences gives 2, not 0, since the
  // lists were not compared in full.
  if (trouble) return kCompareTrouble;
  return out.added + out.removed + out.changed + out.moved == 0 ? kCompareSame : kCompareDiffer;
}

}  // namespace

OpenedList OpenOldList(const Options& o) { return OpenListFile(o.compare_old, o.compare_old); }

int CompareWithSurvey(const Options& o, OpenedList& old, const ListRows& rows,
                      const HeadingTexts* heading, const ByteSink& sink) {
  // The survey as the list it would write now in the old list's form and encoding.
  std::unique_ptr<ListRowStream> survey = SurveyAsList(rows, old.format);
  // No side is marked as projected although the survey was rendered: its unreadable rows already
  // reach Report as the new list's, and would otherwise be noted twice.
  return Compare(o, *old.rows, *survey, Sides{old.rows.get(), survey.get(), nullptr, {}}, o.folder, true,
                 heading, sink);
}

int CompareListFiles(const Options& o, const HeadingTexts* heading) {
  // Declared outside the try so that the handler can still abandon a half-written output.
  OutputFile file;
  try {
    // Both lists are opened before the output, so one that cannot be read ends the run with the
    // output file not yet touched.
    OpenedList old = OpenOldList(o);
    OpenedList now = OpenListFile(o.compare_with, o.compare_with);
    if (!o.output.empty()) {
      std::string error;
      if (!file.Open(o.output, OutputFile::Mode::Replace, &error)) {
        Note("cannot write " + error);
        return kCompareTrouble;
      }
    }
    auto sink = [&](std::string_view bytes) {
      if (file.IsOpen()) {
        file.Write(bytes);
        return;
      }
      while (!bytes.empty()) {
        // write may take only part of the bytes: if it takes 10 of 25, the loop goes on with the
        // other 15. An interrupted call consumed nothing and is repeated; any other error leaves
        // through the writer to the handler below.
        const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileWriteError(std::string("standard output: ") + std::strerror(errno));
        bytes.remove_prefix(static_cast<size_t>(n));
      }
    };
    Sides sides{old.rows.get(), now.rows.get(), nullptr, {}};
    // Lives outside the if because `sides` keeps a bare pointer to it through the call of Compare.
    std::unique_ptr<ListRowStream> projected;
    if (!SameListForm(old.format, now.format)) {
      // The old list is rewritten only when the new one alone is Shift-JIS; otherwise the new one
      // is. Old UTF-8 against new Shift-JIS rewrites the old, the reverse rewrites the new, and
      // two UTF-8 lists of different forms also rewrite the new. Characters already lost to "?"
      // cannot be brought back, so the fuller side is brought down to the other.
      const bool old_anew = now.format.encoding == TextEncoding::Cp932 &&
                            old.format.encoding != TextEncoding::Cp932;
      OpenedList& anew = old_anew ? old : now;
      const ListFormat& as = old_anew ? now.format : old.format;
      projected = ListAsList(*anew.rows, as);
      (old_anew ? sides.old_rows : sides.new_rows) = projected.get();
      sides.projected = projected.get();
      sides.projected_shown = old_anew ? o.compare_old : o.compare_with;
      Note(o.compare_old + " is " + DescribeFormat(old.format) + ", " + o.compare_with + " is " +
           DescribeFormat(now.format) + ": " + sides.projected_shown +
           " is compared as the list it would be as " + DescribeFormat(as));
    }
    const int status = Compare(o, *old.rows, *now.rows, sides, o.compare_with, false, heading, sink);
    // Reached with a trouble status too: unreadable lines still leave a finished output file, and
    // only an exception abandons it.
    file.Close();
    return status;
  } catch (const std::exception& e) {
    file.Abandon();
    Note(e.what());
    return kCompareTrouble;
  }
}

}  // namespace kova::cli
