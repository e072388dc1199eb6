/*
 * Folds the wanted extension once at construction, so each name tested needs only its own last
 * three bytes folded.
 */
#include "core/ext_filter.h"

#include "core/bytes.h"

namespace kova {

ExtensionFilter::ExtensionFilter(std::string_view extension_text) {
  active_ = extension_text.size() == 3;
  if (active_)
    for (int i = 0; i < 3; ++i) ext_[i] = LowerAsciiByte(extension_text[i]);
}

bool ExtensionFilter::Passes(std::string_view name) const {
  if (!active_) return true;
  // Also keeps `tail` inside the name; for "txt", ".txt" (4 bytes) fails here and "a.txt" passes.
  if (name.size() < 5) return false;
  const char* tail = name.data() + name.size() - 3;
  for (int i = 0; i < 3; ++i)
    if (LowerAsciiByte(tail[i]) != ext_[i]) return false;
  return true;
}

}  // namespace kova
