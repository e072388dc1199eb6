#include "core/compare.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "core/collation.h"
#include "core/ordering.h"
#include "core/read_ahead.h"

namespace kova {

namespace {

// Negative, zero or positive as the list's order places a before b: by path, then by the
// sub-item text, each by the list's own comparisons. Equal bytes compare equal without the
// collator, which calls texts equal only when their bytes are.
int ListOrder(const CompareRow& a, const CompareRow& b) {
  const ResultRow ra = a.AsResultRow(), rb = b.AsResultRow();
  if (ra.path != rb.path) return CompareByPath(ra, rb, 0);
  return CompareBySubItems(ra, rb, 0);
}

bool SameKey(const CompareRow& a, const CompareRow& b) { return a.path == b.path && a.name == b.name; }

std::string KeyOf(const CompareRow& r) {
  // A name never holds NUL, so the key cannot be made of another folder and name.
  std::string key;
  key.reserve(r.path.size() + 1 + r.name.size());
  key.append(r.path).push_back('\0');
  key.append(r.name);
  return key;
}

uint8_t ChangedValues(const CompareRow& a, const CompareRow& b) {
  uint8_t changed = 0;
  if (a.size != b.size) changed |= kChangedSize;
  if (a.attr != b.attr) changed |= kChangedAttributes;
  const LocalStamp &x = a.stamp, &y = b.stamp;
  if (x.year != y.year || x.month != y.month || x.day != y.day) changed |= kChangedDate;
  if (x.hour != y.hour || x.minute != y.minute || x.second != y.second) changed |= kChangedTime;
  return changed;
}

struct OutOfOrder {
  bool old_list;
  uint64_t where;
};

// The folder and name joined as a plain list's line holds them.
std::string JoinedKeyOf(const CompareRow& r, char joiner) {
  if (!r.split_known) return r.path;
  std::string key = r.path;
  key.push_back(joiner);
  return key.append(r.name);
}

struct Unmatched {
  CompareRow row;
  uint64_t order;
  bool taken = false;
};

// A stream that checks the list's order as it goes, and counts the keys met twice in a row.
// Rows whose split is not known are set aside: they have no place in the order.
class CheckedStream {
 public:
  CheckedStream(RowStream& rows, bool old_list) : rows_(rows), old_list_(old_list) {}

  bool Next(CompareRow& row) {
    for (;;) {
      if (!rows_.Next(row)) return false;
      ++count_;
      if (row.split_known) break;
      // About where the merge of two lists of like length meets it.
      aside_.push_back({row, 2 * count_});
    }
    // The list's order within a folder is that of the sub-item texts, which begin with the
    // names: where the primary weights of two names differ, they settle it, as they do for the
    // sort that made the list; only the rest is asked of the collator, with the whole texts.
    const ResultRow r = row.AsResultRow();
    const Collator& coll = JaCollator();
    PrimaryKey key(coll, key_.data(), kKeyWeights);
    key.Add(r.name);
    key.Stop();
    const uint32_t key_size = coll.KeysUsable() ? key.size() : 0;
    if (have_previous_) {
      if (r.path == previous_path_ && r.name == previous_.name) {
        // Names made alike by the list's encoding come in their original order, which the
        // alike texts cannot show: no order is asked of them.
        ++alike_;
        if (examples_.size() < 3) examples_.push_back(std::string(r.path) + "/" + std::string(r.name));
      } else {
        int order = r.path == previous_path_ ? 0 : coll.Compare(previous_path_, r.path);
        if (order == 0)
          order = ComparePrimaryKeys(previous_key_.data(), previous_key_size_, false, key_.data(),
                                     key_size, false);
        if (order == 0) {
          std::string& a = texts_[0];
          std::string& b = texts_[1];
          a.clear();
          b.clear();
          const ResultRow before{previous_path_, previous_.name, previous_.size, previous_.attr,
                                 previous_.stamp};
          before.AppendSubItemText(a);
          r.AppendSubItemText(b);
          order = coll.Compare(a, b);
        }
        if (order > 0) throw OutOfOrder{old_list_, row.line != 0 ? row.line : count_};
      }
    }
    if (r.path != previous_path_) previous_path_.assign(r.path);
    previous_.name.assign(r.name);
    previous_.size = r.size;
    previous_.attr = r.attr;
    previous_.stamp = r.stamp;
    previous_key_.swap(key_);
    previous_key_size_ = key_size;
    have_previous_ = true;
    return true;
  }

  uint64_t count() const { return count_; }
  uint64_t alike() const { return alike_; }
  std::vector<std::string>& examples() { return examples_; }
  std::vector<Unmatched>& aside() { return aside_; }

 private:
  RowStream& rows_;
  const bool old_list_;
  static constexpr uint32_t kKeyWeights = 24;
  std::string previous_path_;
  CompareRow previous_;  // its name and values
  std::array<uint32_t, kKeyWeights> key_{}, previous_key_{};
  uint32_t previous_key_size_ = 0;
  std::string texts_[2];
  bool have_previous_ = false;
  uint64_t count_ = 0, alike_ = 0;
  std::vector<std::string> examples_;
  std::vector<Unmatched> aside_;
};

// What the comparison gathers: the differences, and the rows not yet matched, which the end
// pairs by key (rows whose place moved within a folder) and then as moves.
class Gathering {
 public:
  Gathering(CompareOutcome& out, char joiner) : out_(out), joiner_(joiner) {}

  // Copies only what differs: the streams' rows keep their room for the next ones.
  void Match(const CompareRow& a, const CompareRow& b, uint64_t order) {
    const uint8_t changed = ChangedValues(a, b);
    if (changed == 0) return;
    Difference d;
    d.kind = DifferenceKind::Changed;
    d.changed = changed;
    d.order = order;
    d.row = b;
    d.old = a;
    if (!b.split_known && a.split_known) {  // shown with the split one side knows
      d.row.path = a.path, d.row.name = a.name;
      d.row.path_text = a.path_text, d.row.name_text = a.name_text;
      d.row.split_known = true;
    }
    out_.differences.push_back(std::move(d));
  }

  void SetAside(std::vector<Unmatched>& rows, bool old_list) {
    auto& side = old_list ? old_ : new_;
    for (Unmatched& u : rows) side.push_back(std::move(u));
    rows.clear();
  }

  void OldOnly(const CompareRow& a, uint64_t order) { old_.push_back({a, order}); }
  void NewOnly(const CompareRow& b, uint64_t order) { new_.push_back({b, order}); }

  void Finish() {
    PairBy([](const CompareRow& r) { return r.split_known ? KeyOf(r) : std::string(); },
           [&](Unmatched& a, Unmatched& b) { Match(a.row, b.row, b.order); });
    // A row whose split is not known matches by the folder and name as its line joins them.
    if (joiner_ != 0)
      PairBy([&](const CompareRow& r) { return JoinedKeyOf(r, joiner_); },
             [&](Unmatched& a, Unmatched& b) { Match(a.row, b.row, b.order); });
    PairBy(
        [](const CompareRow& r) {
          if (!r.split_known) return std::string();
          std::string key = r.name;
          key.push_back('\0');
          key.append(std::to_string(r.size)).push_back('\0');
          key.append(ToString(r.stamp.DateText())).append(ToString(r.stamp.TimeText()));
          return key;
        },
        [&](Unmatched& a, Unmatched& b) {
          Difference d;
          d.kind = DifferenceKind::Moved;
          d.changed = ChangedValues(a.row, b.row);
          d.order = b.order;
          d.row = std::move(b.row);
          d.old = std::move(a.row);
          out_.differences.push_back(std::move(d));
        });
    for (auto* side : {&old_, &new_}) {
      for (Unmatched& u : *side) {
        if (u.taken) continue;
        Difference d;
        d.kind = side == &old_ ? DifferenceKind::Removed : DifferenceKind::Added;
        d.order = u.order;
        d.row = std::move(u.row);
        out_.differences.push_back(std::move(d));
      }
    }
    old_.clear();
    new_.clear();
    std::stable_sort(out_.differences.begin(), out_.differences.end(),
                     [](const Difference& x, const Difference& y) { return x.order < y.order; });
    for (const Difference& d : out_.differences) {
      out_.joined += !d.row.split_known;
      switch (d.kind) {
        case DifferenceKind::Added: ++out_.added; break;
        case DifferenceKind::Removed: ++out_.removed; break;
        case DifferenceKind::Changed: ++out_.changed; break;
        case DifferenceKind::Moved: ++out_.moved; break;
      }
    }
  }

 private:
  // Pairs the old and new rows not yet taken whose keys are equal, the first old one of a key
  // with the first new one, in the lists' order.
  template <typename KeyFn, typename PairFn>
  void PairBy(KeyFn key_of, PairFn pair) {
    std::unordered_map<std::string, std::vector<size_t>> olds;
    // An empty key takes no part.
    for (size_t i = 0; i < old_.size(); ++i)
      if (!old_[i].taken)
        if (std::string key = key_of(old_[i].row); !key.empty()) olds[std::move(key)].push_back(i);
    if (olds.empty()) return;
    std::unordered_map<std::string, size_t> used;  // key -> how many of its old rows are taken
    for (Unmatched& b : new_) {
      if (b.taken) continue;
      const std::string key = key_of(b.row);
      if (key.empty()) continue;
      auto it = olds.find(key);
      if (it == olds.end()) continue;
      size_t& next = used[it->first];
      if (next >= it->second.size()) continue;
      Unmatched& a = old_[it->second[next++]];
      a.taken = b.taken = true;
      pair(a, b);
    }
  }

  CompareOutcome& out_;
  const char joiner_;
  std::vector<Unmatched> old_, new_;
};

template <typename Stream>
void Merge(Stream& a_rows, Stream& b_rows, Gathering& gather, uint64_t& order,
           const std::function<bool()>& stopped) {
  CompareRow a, b;
  bool have_a = a_rows.Next(a), have_b = b_rows.Next(b);
  while (have_a || have_b) {
    if (stopped && (order & 1023) == 0 && stopped()) return;
    if (have_a && have_b && SameKey(a, b)) {
      gather.Match(a, b, order++);
      have_a = a_rows.Next(a);
      have_b = b_rows.Next(b);
    } else if (!have_b || (have_a && ListOrder(a, b) < 0)) {
      gather.OldOnly(a, order++);
      have_a = a_rows.Next(a);
    } else {
      gather.NewOnly(b, order++);
      have_b = b_rows.Next(b);
    }
  }
}

// The comparison by a hash of the keys: the old list is held, the new one streams past it.
void ByHash(RowStream& old_rows, RowStream& new_rows, Gathering& gather, CompareOutcome& out,
            const std::function<bool()>& stopped) {
  std::vector<CompareRow> olds;
  std::unordered_map<std::string, std::vector<size_t>> index;
  CompareRow r;
  while (old_rows.Next(r)) {
    if (stopped && (olds.size() & 1023) == 0 && stopped()) return;
    auto& at = index[KeyOf(r)];
    if (!at.empty()) ++out.alike_old;
    at.push_back(olds.size());
    olds.push_back(std::move(r));
  }
  std::vector<bool> taken(olds.size(), false);
  std::unordered_map<std::string, size_t> used;
  uint64_t order = 0;
  while (new_rows.Next(r)) {
    if (stopped && (order & 1023) == 0 && stopped()) return;
    std::string key = KeyOf(r);
    auto it = index.find(key);
    if (it != index.end()) {
      size_t& next = used[key];
      if (next > 0) ++out.alike_new;
      if (next < it->second.size()) {
        const size_t i = it->second[next++];
        taken[i] = true;
        gather.Match(olds[i], r, order++);
        continue;
      }
    }
    gather.NewOnly(r, order++);
  }
  for (size_t i = 0; i < olds.size(); ++i)
    if (!taken[i]) gather.OldOnly(olds[i], order + i);
  out.old_rows = olds.size();
  out.new_rows = order;
}

}  // namespace

CompareOutcome CompareLists(RowStream& old_rows, RowStream& new_rows,
                            const std::function<bool()>& stopped) {
  CompareOutcome out;
  {
    Gathering gather(out, old_rows.Joiner());
    uint64_t order = 0;
    CheckedStream a(old_rows, true), b(new_rows, false);
    try {
      {
        // Each list is read, taken apart and checked for its order on a thread of its own.
        ReadAhead<CompareRow> ahead_a([&](CompareRow& r) { return a.Next(r); });
        ReadAhead<CompareRow> ahead_b([&](CompareRow& r) { return b.Next(r); });
        Merge(ahead_a, ahead_b, gather, order, stopped);
      }
      gather.SetAside(a.aside(), true);
      gather.SetAside(b.aside(), false);
      out.old_rows = a.count();
      out.new_rows = b.count();
      out.alike_old = a.alike();
      out.alike_new = b.alike();
      out.alike_examples = std::move(a.examples());
      for (std::string& e : b.examples())
        if (out.alike_examples.size() < 3) out.alike_examples.push_back(std::move(e));
      gather.Finish();
      return out;
    } catch (const OutOfOrder& o) {
      out = CompareOutcome{};
      out.by_hash = true;
      out.old_out_of_order = o.old_list;
      out.out_of_order_line = o.where;
    }
  }
  old_rows.Rewind();
  new_rows.Rewind();
  Gathering gather(out, old_rows.Joiner());
  ByHash(old_rows, new_rows, gather, out, stopped);
  gather.Finish();
  return out;
}

std::string_view DifferenceWord(DifferenceKind kind) {
  switch (kind) {
    case DifferenceKind::Added: return "追加";
    case DifferenceKind::Removed: return "削除";
    case DifferenceKind::Changed: return "変更";
    case DifferenceKind::Moved: return "移動";
  }
  return "";
}

std::string ChangedWords(uint8_t changed) {
  std::string words;
  const std::pair<uint8_t, const char*> names[] = {{kChangedSize, "サイズ"},
                                                   {kChangedAttributes, "属性"},
                                                   {kChangedDate, "日付"},
                                                   {kChangedTime, "時刻"}};
  for (const auto& [bit, word] : names) {
    if (!(changed & bit)) continue;
    if (!words.empty()) words += ' ';
    words += word;
  }
  return words;
}

}  // namespace kova
