#include "core/collation.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>

#include <atomic>
#include <stdexcept>

namespace kova {

namespace {

// Primary weights of the key repertoire, filled in on first use by whichever thread meets the
// character (all threads find the same value). 0: not looked up yet.
std::atomic<uint32_t> g_primary[0x10000];

}  // namespace

Collator::Collator() {
  UErrorCode status = U_ZERO_ERROR;
  coll_ = ucol_open("ja", &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU collation for \"ja\" is not available");
  // The identical level is compared only where every level up to the tertiary one ties, so texts
  // the tertiary strength orders keep that order.
  ucol_setStrength(coll_, UCOL_IDENTICAL);
  // Keys read the first level as the plain sequence of the characters' primary weights: not so
  // when punctuation is shifted to a later level or digits are read as numbers.
  status = U_ZERO_ERROR;
  const bool non_ignorable =
      ucol_getAttribute(coll_, UCOL_ALTERNATE_HANDLING, &status) == UCOL_NON_IGNORABLE;
  const bool numeric = ucol_getAttribute(coll_, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON;
  keys_usable_ = U_SUCCESS(status) && non_ignorable && !numeric;
}

Collator::~Collator() {
  if (elements_ != nullptr) ucol_closeElements(elements_);
  ucol_close(coll_);
}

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

uint32_t Collator::PrimaryWeight(char32_t c) const {
  if (!keys_usable_ || !InPrimaryKeyRepertoire(c)) return kNotInKey;
  const uint32_t known = g_primary[c].load(std::memory_order_relaxed);
  if (known != 0) return known;
  const uint32_t found = LookUpPrimaryWeight(c);
  g_primary[c].store(found, std::memory_order_relaxed);
  return found;
}

// The collation elements of the character alone, in ICU's 32-bit form: a primary weight of more
// than 16 bits continues in the next element. A character with more than one primary weight (ヿ
// reads as コト) is left to the collator.
uint32_t Collator::LookUpPrimaryWeight(char32_t c) const {
  const UChar unit = static_cast<UChar>(c);
  UErrorCode status = U_ZERO_ERROR;
  if (elements_ == nullptr)
    elements_ = ucol_openElements(coll_, &unit, 1, &status);
  else
    ucol_setText(elements_, &unit, 1, &status);
  if (U_FAILURE(status)) {
    if (elements_ != nullptr) ucol_closeElements(elements_);
    elements_ = nullptr;
    return kNotInKey;
  }
  uint32_t primary = 0;
  int primaries = 0;
  for (;;) {
    status = U_ZERO_ERROR;
    const int32_t element = ucol_next(elements_, &status);
    if (U_FAILURE(status)) return kNotInKey;
    if (element == UCOL_NULLORDER) break;
    const auto e = static_cast<uint32_t>(element);
    if ((e & 0xC0) == 0xC0) {  // continuation: the low half of the primary weight
      primary |= e >> 16;
    } else if ((e >> 16) != 0) {
      ++primaries;
      primary = e & 0xFFFF0000;
    }
  }
  if (primaries == 0) return kNoWeight;
  if (primaries > 1 || primary <= kNoWeight) return kNotInKey;
  return primary;
}

bool PrimaryKey::Add(std::string_view utf8) {
  if (stopped_) return false;
  if (capacity_ == 0 || !coll_.KeysUsable()) {
    stopped_ = true;
    return false;
  }
  // Locals, so that the stores of weights need not be read back through the members.
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  uint32_t* const weights = weights_;
  const uint32_t capacity = capacity_;
  uint32_t size = size_, before_last = before_last_;
  bool more = true;
  for (size_t i = 0; i < n;) {
    char32_t c;
    const unsigned char b = p[i];
    if (b < 0x80) {
      c = b;
      i += 1;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
               (p[i + 2] & 0xC0) == 0x80) {
      // Every character of the repertoire beyond ASCII takes three bytes; a three-byte form
      // that decodes into the repertoire is never overlong nor a surrogate.
      c = static_cast<char32_t>((b & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F));
      i += 3;
    } else {
      c = 0x110000;  // anything else is outside the repertoire
    }
    uint32_t w = Collator::kNotInKey;
    if (InPrimaryKeyRepertoire(c)) {
      w = g_primary[c].load(std::memory_order_relaxed);
      if (w == 0) w = coll_.PrimaryWeight(c);
    }
    if (w == Collator::kNotInKey) {
      // The last character may start a contraction with this one: its weight is not sure.
      size = before_last;
      more = false;
      break;
    }
    if (w == Collator::kNoWeight) {
      before_last = size;
      continue;
    }
    if (size == capacity) {
      // Full; this character is in the repertoire, so the weights taken stand.
      more = false;
      break;
    }
    before_last = size;
    weights[size++] = w;
  }
  size_ = size;
  before_last_ = before_last;
  stopped_ = !more;
  return more;
}

const Collator& JaCollator() {
  thread_local const Collator collator;
  return collator;
}

}  // namespace kova
