/*
 * Keeps recent texts in order of entry and builds a separate sorted list from them, leaving the
 * slots as they are.
 */
#include "settings/history.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/collation.h"

namespace kova {

namespace {

std::string HistoryKey(std::string_view text) { return UpperAscii(TrimBytes(text)); }

}  // namespace

void UpdateHistory(HistorySlots& list, std::string_view box_text) {
  const std::string key = HistoryKey(box_text);
  if (key.empty()) return;
  // Blank slots are compared too, but their key is empty and so cannot equal the non-empty one
  // sought.
  for (const std::string& slot : list)
    if (HistoryKey(slot) == key) return;
  // Shifting from the back moves each text out before its slot is overwritten.
  std::move_backward(list.begin(), list.end() - 1, list.end());
  list[0] = std::string(box_text);
}

std::vector<std::string> HistoryItems(const HistorySlots& list) {
  std::vector<std::string> items;
  for (const std::string& slot : list)
    if (!TrimBytes(slot).empty()) items.push_back(slot);
  const Collator& collator = JaCollator();
  // Texts the collation holds equal still get one fixed order, by their bytes.
  std::sort(items.begin(), items.end(), [&](const std::string& a, const std::string& b) {
    int c = collator.Compare(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  return items;
}

}  // namespace kova
