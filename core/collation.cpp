#include "core/collation.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/ustring.h>

#include <stdexcept>
#include <vector>

namespace kova {

Collator::Collator() {
  UErrorCode status = U_ZERO_ERROR;
  coll_ = ucol_open("ja", &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU collation for \"ja\" is not available");
  ucol_setStrength(coll_, UCOL_TERTIARY);
}

Collator::~Collator() { ucol_close(coll_); }

int Collator::Compare(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(coll_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                        static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) return a.compare(b);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

Collator::KeyPrefix Collator::Prefix(std::string_view text) const {
  UCharIterator it;
  uiter_setUTF8(&it, text.data(), static_cast<int32_t>(text.size()));
  uint32_t state[2] = {0, 0};
  uint8_t bytes[16] = {};
  UErrorCode status = U_ZERO_ERROR;
  ucol_nextSortKeyPart(coll_, &it, state, bytes, sizeof bytes, &status);
  KeyPrefix p;
  if (U_FAILURE(status)) return p;
  for (int i = 0; i < 8; ++i) p.high = p.high << 8 | bytes[i];
  for (int i = 8; i < 16; ++i) p.low = p.low << 8 | bytes[i];
  return p;
}

void Collator::SortKey(std::string_view text, std::string& key) const {
  // UTF-16 with U+FFFD for ill-formed bytes: the same substitution ucol_strcollUTF8 makes.
  thread_local std::vector<UChar> wide;
  wide.resize(text.size() + 1);
  int32_t len = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &len, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) len = 0;
  key.resize(std::max<size_t>(key.capacity(), 64));
  int32_t need = ucol_getSortKey(coll_, wide.data(), len, reinterpret_cast<uint8_t*>(key.data()),
                                 static_cast<int32_t>(key.size()));
  if (need > static_cast<int32_t>(key.size())) {
    key.resize(need);
    need = ucol_getSortKey(coll_, wide.data(), len, reinterpret_cast<uint8_t*>(key.data()), need);
  }
  key.resize(need > 0 ? need - 1 : 0);  // drop the terminating zero byte
}

const Collator& JaCollator() {
  static const Collator collator;
  return collator;
}

}  // namespace kova
