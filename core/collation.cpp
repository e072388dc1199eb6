#include "core/collation.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <stdexcept>

namespace kova {

Collator::Collator() {
  UErrorCode status = U_ZERO_ERROR;
  coll_ = ucol_open("ja", &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU collation for \"ja\" is not available");
  // The identical level is compared only where every level up to the tertiary one ties, so texts
  // the tertiary strength orders keep that order.
  ucol_setStrength(coll_, UCOL_IDENTICAL);
}

Collator::~Collator() { ucol_close(coll_); }

int Collator::Compare(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(coll_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                        static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status) || r == UCOL_EQUAL) {
    int c = a.compare(b);  // unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return r == UCOL_LESS ? -1 : 1;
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

const Collator& JaCollator() {
  thread_local const Collator collator;
  return collator;
}

}  // namespace kova
