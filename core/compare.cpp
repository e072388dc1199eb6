#include "core/compare.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "core/collation.h"
#include "core/difference_spool.h"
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
};

// The primary weights of the start of a name. Within a folder the list's order is that of the
// sub-item texts, which begin with the names: where the weights of two names differ, they settle
// it, as they do for the sort that made the list; only the rest is asked of the collator.
struct NameKey {
  static constexpr uint32_t kWeights = 24;
  std::array<uint32_t, kWeights> weights{};
  uint32_t size = 0;

  void Make(std::string_view name) {
    const Collator& coll = JaCollator();
    PrimaryKey key(coll, weights.data(), kWeights);
    key.Add(name);
    key.Stop();
    size = coll.KeysUsable() ? key.size() : 0;
  }
};

// Whether rows follow each other in the list's order.
class OrderCheck {
 public:
  // True when `row` belongs before `before`. Rows of one folder and name (names a list's
  // encoding made alike) come in their original order, which their texts cannot show: either
  // may follow the other.
  bool Misplaced(const ResultRow& before, const NameKey& before_key, const ResultRow& row,
                 const NameKey& row_key) {
    if (row.path == before.path && row.name == before.name) return false;
    const Collator& coll = JaCollator();
    int order = row.path == before.path ? 0 : coll.Compare(before.path, row.path);
    if (order == 0)
      order = ComparePrimaryKeys(before_key.weights.data(), before_key.size, false,
                                 row_key.weights.data(), row_key.size, false);
    if (order == 0) {
      texts_[0].clear();
      texts_[1].clear();
      before.AppendSubItemText(texts_[0]);
      row.AppendSubItemText(texts_[1]);
      order = coll.Compare(texts_[0], texts_[1]);
    }
    return order > 0;
  }

  bool Misplaced(const ResultRow& before, const ResultRow& row) {
    if (row.path == before.path && row.name == before.name) return false;
    keys_[0].Make(before.name);
    keys_[1].Make(row.name);
    return Misplaced(before, keys_[0], row, keys_[1]);
  }

 private:
  std::string texts_[2];
  NameKey keys_[2];
};

// A stream that counts the keys met twice in a row and, when asked to, checks the list's order
// as it goes. Rows whose split is not known are set aside: they have no place in the order.
class CheckedStream {
 public:
  CheckedStream(RowStream& rows, bool old_list, bool check_order)
      : rows_(rows), old_list_(old_list), checked_(check_order && !rows.OrderedByMaking()) {}

  bool Next(CompareRow& row) {
    for (;;) {
      if (!rows_.Next(row)) return false;
      ++count_;
      if (row.split_known) break;
      aside_.push_back({row});
    }
    const ResultRow r = row.AsResultRow();
    if (have_previous_ && r.path == previous_path_ && r.name == previous_.name) CountAlike(r);
    if (checked_) {
      key_.Make(r.name);
      if (have_previous_ &&
          order_.Misplaced(ResultRow{previous_path_, previous_.name, previous_.size,
                                     previous_.attr, previous_.stamp},
                           previous_key_, r, key_))
        throw OutOfOrder{old_list_, row.line != 0 ? row.line : count_};
      std::swap(previous_key_, key_);
      previous_.size = r.size;
      previous_.attr = r.attr;
      previous_.stamp = r.stamp;
    }
    if (r.path != previous_path_) previous_path_.assign(r.path);
    previous_.name.assign(r.name);
    have_previous_ = true;
    return true;
  }

  // Names made alike by the list's encoding come in their original order, which the alike
  // texts cannot show: no order is asked of them.
  void CountAlike(const ResultRow& r) {
    ++alike_;
    if (examples_.size() < 3) examples_.push_back(std::string(r.path) + "/" + std::string(r.name));
  }

  uint64_t count() const { return count_; }
  uint64_t alike() const { return alike_; }
  std::vector<std::string>& examples() { return examples_; }
  std::vector<Unmatched>& aside() { return aside_; }

 private:
  RowStream& rows_;
  const bool old_list_;
  const bool checked_;
  std::string previous_path_;
  CompareRow previous_;  // its name and values
  NameKey key_, previous_key_;
  OrderCheck order_;
  bool have_previous_ = false;
  uint64_t count_ = 0, alike_ = 0;
  std::vector<std::string> examples_;
  std::vector<Unmatched> aside_;
};

// What the comparison gathers. Rows that differ go to a temporary file in the merged order; of
// the rows not matched yet (added or removed, as it seems) only a few numbers stay in memory,
// for the end, which pairs them by key (rows whose place moved within a folder) and then as
// moves, and hands every difference on in order.
class Gathering {
 public:
  Gathering(CompareOutcome& out, char joiner, const std::function<void(const Difference&)>& each)
      : out_(out), joiner_(joiner), each_(each) {}

  // `changed`: ChangedValues(a, b).
  void Match(const CompareRow& a, const CompareRow& b, uint8_t changed) {
    if (changed != 0) spool_.Append(kChanged, changed, b, &a);
  }

  void OldOnly(const CompareRow& a) { Keep(a, true); }
  void NewOnly(const CompareRow& b) { Keep(b, false); }

  void SetAside(std::vector<Unmatched>& rows, bool old_list) {
    for (Unmatched& u : rows) Keep(u.row, old_list);
    rows.clear();
  }

  void Finish() {
    // Rows whose place in a folder moved (their key is the same), then rows matched by the
    // folder and name as a line joins them, then moves.
    PairBy(&Entry::key, [](const CompareRow& a, const CompareRow& b) {
      return a.split_known && b.split_known && SameKey(a, b);
    }, kChanged);
    if (joiner_ != 0)
      PairBy(&Entry::joined, [&](const CompareRow& a, const CompareRow& b) {
        return JoinedKeyOf(a, joiner_) == JoinedKeyOf(b, joiner_);
      }, kChanged);
    PairBy(&Entry::move, [](const CompareRow& a, const CompareRow& b) {
      return a.split_known && b.split_known && a.name == b.name && a.size == b.size &&
             a.stamp == b.stamp;
    }, kMoved);
    Replay();
  }

 private:
  enum : uint8_t { kChanged = 1, kOld = 2, kNew = 3, kMoved = 4 };

  // What stays in memory of a row not matched during the merge.
  struct Entry {
    uint64_t offset;  // of its record
    uint64_t key, joined, move;  // hashes: folder and name; as a line joins them; name, size, time
    bool old_side;
    bool taken = false;
    uint8_t pair_kind = 0;  // kChanged or kMoved once paired
    uint64_t partner = 0;   // the other row's entry
  };

  static uint64_t Hash(std::string_view s) { return std::hash<std::string_view>()(s); }

  void Keep(const CompareRow& r, bool old_side) {
    Entry e;
    e.offset = spool_.Append(old_side ? kOld : kNew, 0, r, nullptr);
    e.joined = joiner_ != 0 ? Hash(JoinedKeyOf(r, joiner_)) : 0;
    e.key = e.move = 0;
    if (r.split_known) {
      e.key = Hash(KeyOf(r));
      std::string move = r.name;
      move.push_back('\0');
      move.append(std::to_string(r.size)).push_back('\0');
      move.append(ToString(r.stamp.DateText())).append(ToString(r.stamp.TimeText()));
      e.move = Hash(move);
    }
    e.old_side = old_side;
    entries_.push_back(e);
  }

  void Row(const Entry& e, CompareRow& r) {
    uint8_t tag, changed;
    CompareRow unused;
    spool_.ReadAt(e.offset, tag, changed, r, unused);
  }

  // Pairs the old and new entries not yet taken whose hashes are equal and whose rows `same`
  // says are one, the first old one with the first new one, in the lists' order.
  template <typename Same>
  void PairBy(uint64_t Entry::*hash, Same same, uint8_t kind) {
    std::unordered_map<uint64_t, std::vector<size_t>> olds;
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].old_side && !entries_[i].taken && entries_[i].*hash != 0)
        olds[entries_[i].*hash].push_back(i);
    if (olds.empty()) return;
    CompareRow a, b;
    for (size_t j = 0; j < entries_.size(); ++j) {
      Entry& nb = entries_[j];
      if (nb.old_side || nb.taken || nb.*hash == 0) continue;
      auto it = olds.find(nb.*hash);
      if (it == olds.end()) continue;
      bool read_b = false;
      for (size_t i : it->second) {
        Entry& na = entries_[i];
        if (na.taken) continue;
        if (!read_b) Row(nb, b), read_b = true;
        Row(na, a);
        if (!same(a, b)) continue;
        na.taken = nb.taken = true;
        nb.pair_kind = kind;
        nb.partner = i;
        break;
      }
    }
  }

  void Emit(Difference& d) {
    out_.joined += !d.row.split_known;
    switch (d.kind) {
      case DifferenceKind::Added: ++out_.added; break;
      case DifferenceKind::Removed: ++out_.removed; break;
      case DifferenceKind::Changed: ++out_.changed; break;
      case DifferenceKind::Moved: ++out_.moved; break;
    }
    if (each_) {
      each_(d);
    } else {
      out_.differences.push_back(d);
    }
  }

  // Every difference in the merged order; a pair stands where its new row stands.
  void Replay() {
    spool_.StartReading();
    Difference d;
    uint8_t tag, changed;
    size_t next_entry = 0;
    while (spool_.ReadNext(tag, changed, d.row, d.old)) {
      if (tag == kChanged) {
        d.kind = DifferenceKind::Changed;
        d.changed = changed;
        Emit(d);
        continue;
      }
      const Entry& e = entries_[next_entry++];
      if (e.taken && (e.old_side || e.pair_kind == 0)) continue;  // shown with its partner
      if (!e.taken) {
        d.kind = e.old_side ? DifferenceKind::Removed : DifferenceKind::Added;
        d.changed = 0;
        Emit(d);
        continue;
      }
      Row(entries_[e.partner], d.old);
      d.changed = ChangedValues(d.old, d.row);
      if (e.pair_kind == kChanged) {
        if (d.changed == 0) continue;
        d.kind = DifferenceKind::Changed;
        if (!d.row.split_known && d.old.split_known) {  // shown with the split one side knows
          d.row.path = d.old.path, d.row.name = d.old.name;
          d.row.path_text = d.old.path_text, d.row.name_text = d.old.name_text;
          d.row.split_known = true;
        }
      } else {
        d.kind = DifferenceKind::Moved;
      }
      Emit(d);
    }
  }

  CompareOutcome& out_;
  const char joiner_;
  const std::function<void(const Difference&)>& each_;
  DifferenceSpool spool_;
  std::vector<Entry> entries_;
};

// Merges the rows of the two lists, the new one in the list's order (by its making, or checked
// as it is read). The old list's order is checked here, where it is cheaper: an old row that is
// the same as the new row it meets, after an old row that was the same as the new row it met,
// follows it in the order, since the new rows do; only the other rows are put to the collator.
void Merge(ReadAhead<CompareRow>& a_rows, ReadAhead<CompareRow>& b_rows, Gathering& gather,
           uint64_t& order, const std::function<bool()>& stopped) {
  OrderCheck order_check;
  const CompareRow* a = a_rows.Next();
  const CompareRow* b = b_rows.Next();
  const CompareRow* before_a = nullptr;  // the old row before a (ReadAhead keeps it)
  bool before_a_same = false;            // it was matched with a row the same as itself
  bool a_checked = false;
  uint64_t a_number = a != nullptr;  // of a among the old rows, for a stream without lines
  while (a != nullptr || b != nullptr) {
    if (stopped && (order & 1023) == 0 && stopped()) return;
    const bool same_key = a != nullptr && b != nullptr && SameKey(*a, *b);
    const uint8_t changed = same_key ? ChangedValues(*a, *b) : 0;
    // The same row in both lists: the same key, texts and values.
    const bool same_row = same_key && changed == 0 && a->path_text == b->path_text &&
                          a->name_text == b->name_text;
    if (a != nullptr && !a_checked) {
      if (before_a != nullptr && !(before_a_same && same_row) &&
          order_check.Misplaced(before_a->AsResultRow(), a->AsResultRow()))
        throw OutOfOrder{true, a->line != 0 ? a->line : a_number};
      a_checked = true;
    }
    if (same_key) {
      gather.Match(*a, *b, changed);
      ++order;
      before_a_same = same_row;
      before_a = a;
      a = a_rows.Next();
      a_checked = false;
      ++a_number;
      b = b_rows.Next();
    } else if (b == nullptr || (a != nullptr && ListOrder(*a, *b) < 0)) {
      gather.OldOnly(*a);
      ++order;
      before_a_same = false;
      before_a = a;
      a = a_rows.Next();
      a_checked = false;
      ++a_number;
    } else {
      gather.NewOnly(*b);
      ++order;
      b = b_rows.Next();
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
        gather.Match(olds[i], r, ChangedValues(olds[i], r));
        ++order;
        continue;
      }
    }
    gather.NewOnly(r);
    ++order;
  }
  for (size_t i = 0; i < olds.size(); ++i)
    if (!taken[i]) gather.OldOnly(olds[i]);
  out.old_rows = olds.size();
  out.new_rows = order;
}

}  // namespace

CompareOutcome CompareLists(RowStream& old_rows, RowStream& new_rows,
                            const std::function<bool()>& stopped,
                            const std::function<void(const Difference&)>& each) {
  CompareOutcome out;
  {
    Gathering gather(out, old_rows.Joiner(), each);
    uint64_t order = 0;
    // The old list's order is checked by the merge.
    CheckedStream a(old_rows, true, false), b(new_rows, false, true);
    try {
      {
        // Each list is read, taken apart and (the new one) checked for its order on a thread
        // of its own.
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
  Gathering gather(out, old_rows.Joiner(), each);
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
