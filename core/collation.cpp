#include "core/collation.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include "core/collation_weights.h"
#include "core/per_thread.h"

namespace kova {

namespace {

// What a key does with each character of the Basic Multilingual Plane, filled in from the weights
// made when the program was built, or on first use by whichever thread meets the character (all
// threads find the same value): 0 not looked up yet, else a Collator::KeyEntry.
constexpr uint32_t kMarkEntry = Collator::kMarkEntry;
std::atomic<uint32_t> g_primary[0x10000];
// The weights of the context marks after each character of the repertoire (all of which lie
// below U+10000), and at the start of a text in the last place.
std::atomic<uint32_t> g_mark[kContextMarks][0x10001];

constexpr char16_t kMarkCharacter[kContextMarks] = {0x30FC, 0x309D, 0x309E, 0x30FD, 0x30FE};

std::once_flag g_built_taken;
bool g_uses_built = false;

}  // namespace

void Collator::TakeBuiltWeights() const {
  const BuiltCollationWeights* built = BuiltWeights();
  if (built == nullptr || !keys_usable_) return;
  const std::array<uint8_t, 4> version = Version();
  if (std::memcmp(version.data(), built->version, version.size()) != 0) return;
  size_t i = 0;
  for (const CodeBlock& b : kKeyBlocks)
    for (char32_t c = b.first; c < b.end; ++c)
      g_primary[c].store(built->primary[i++], std::memory_order_relaxed);
  for (int m = 0; m < kContextMarks; ++m) {
    const uint32_t* marks = built->marks + m * kBuiltMarkCount;
    size_t k = 0;
    for (const CodeBlock& b : kMarkBlocks)
      for (char32_t c = b.first; c < b.end; ++c)
        g_mark[m][c].store(marks[k++], std::memory_order_relaxed);
    g_mark[m][0x10000].store(marks[k], std::memory_order_relaxed);
  }
  g_uses_built = true;
}

std::array<uint8_t, 4> Collator::Version() const {
  static_assert(sizeof(UVersionInfo) == 4);
  UVersionInfo v;
  ucol_getVersion(coll_, v);
  return {v[0], v[1], v[2], v[3]};
}

bool Collator::UsesBuiltWeights() {
  (void)JaCollator();
  return g_uses_built;
}

Collator::Collator() {
  UErrorCode status = U_ZERO_ERROR;
  coll_ = ucol_open("ja", &status);
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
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
  std::call_once(g_built_taken, [this] { TakeBuiltWeights(); });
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
  return KeyEntry(c);
}

uint32_t Collator::KeyEntry(char32_t c) const {
  const uint32_t known = g_primary[c].load(std::memory_order_relaxed);
  if (known != 0) return known;
  const uint32_t found = LookUpKeyEntry(c);
  g_primary[c].store(found, std::memory_order_relaxed);
  return found;
}

uint32_t Collator::LookUpKeyEntry(char32_t c) const {
  if (ContextMarkIndex(c) >= 0) return kMarkEntry;
  if (InPrimaryKeyRepertoire(c)) return LookUpPrimaryWeight(c);
  return kNotInKey;
}

uint32_t Collator::MarkWeight(int mark, char32_t before) const {
  if (!keys_usable_) return kNotInKey;
  const size_t at = before == kNoCharacter ? 0x10000 : static_cast<size_t>(before);
  const uint32_t known = g_mark[mark][at].load(std::memory_order_relaxed);
  if (known != 0) return known;
  const uint32_t found = LookUpMarkWeight(mark, before);
  g_mark[mark][at].store(found, std::memory_order_relaxed);
  return found;
}

// The collation elements of the text, in ICU's 32-bit form: a primary weight of more than 16 bits
// continues in the next element.
bool Collator::LookUpPrimaries(const char16_t* text, int32_t n, uint32_t* primaries, int room,
                               int& count) const {
  const auto* units = reinterpret_cast<const UChar*>(text);
  UErrorCode status = U_ZERO_ERROR;
  if (elements_ == nullptr)
    elements_ = ucol_openElements(coll_, units, n, &status);
  else
    ucol_setText(elements_, units, n, &status);
  if (U_FAILURE(status)) {
    if (elements_ != nullptr) ucol_closeElements(elements_);
    elements_ = nullptr;
    return false;
  }
  count = 0;
  for (;;) {
    status = U_ZERO_ERROR;
    const int32_t element = ucol_next(elements_, &status);
    if (U_FAILURE(status)) return false;
    if (element == UCOL_NULLORDER) return true;
    const auto e = static_cast<uint32_t>(element);
    if ((e & 0xC0) == 0xC0) {  // continuation: the low half of the primary weight
      if (count > 0) primaries[count - 1] |= e >> 16;
    } else if ((e >> 16) != 0) {
      if (count == room) return false;
      primaries[count++] = e & 0xFFFF0000;
    }
  }
}

// A character with more than one primary weight (ヿ reads as コト) is left to the collator.
uint32_t Collator::LookUpPrimaryWeight(char32_t c) const {
  const char16_t unit = static_cast<char16_t>(c);
  uint32_t primary[1];
  int count = 0;
  if (!LookUpPrimaries(&unit, 1, primary, 1, count)) return kNotInKey;
  if (count == 0) return kNoWeight;
  return primary[0] > kMarkEntry ? primary[0] : kNotInKey;
}

// The mark's weight is what the pair adds to the weight of the character before it; when the
// pair does not begin with that weight, the two are left to the collator.
uint32_t Collator::LookUpMarkWeight(int mark, char32_t before) const {
  char16_t pair[2];
  int32_t n = 0;
  uint32_t first = kNoWeight;
  if (before != kNoCharacter) {
    first = PrimaryWeight(before);
    if (first == kNotInKey) return kNotInKey;
    pair[n++] = static_cast<char16_t>(before);
  }
  pair[n++] = kMarkCharacter[mark];
  uint32_t primaries[3];
  int count = 0;
  if (!LookUpPrimaries(pair, n, primaries, 3, count)) return kNotInKey;
  int at = 0;
  if (first != kNoWeight) {
    if (count == 0 || primaries[0] != first) return kNotInKey;
    at = 1;
  }
  if (count == at) return kNoWeight;
  if (count > at + 1 || primaries[at] <= kMarkEntry) return kNotInKey;
  return primaries[at];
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
  char32_t last = last_;
  bool more = true;
  for (size_t i = 0; i < n;) {
    // ASCII eight at a time: the places of the characters are known before their bytes are
    // read, so their look-ups need not wait for one another. A character that needs more than
    // its weight taken goes to the steps below.
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    uint64_t word;
    if (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & kHigh) == 0)) {
      size_t k = 0;
      for (; k < 8; ++k) {
        const uint32_t w = g_primary[p[i + k]].load(std::memory_order_relaxed);
        if (w <= kMarkEntry || size >= capacity) break;
        before_last = size;
        weights[size++] = w;
      }
      if (k > 0) last = p[i + k - 1];
      i += k;
      if (k == 8) continue;
    }
    const size_t at = i;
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
      c = Collator::kNoCharacter;  // anything else is outside the repertoire
    }
    uint32_t w = Collator::kNotInKey;
    if (c < 0x10000) {
      w = g_primary[c].load(std::memory_order_relaxed);
      if (w == 0) w = coll_.KeyEntry(c);
    }
    if (w > kMarkEntry && size < capacity) {  // the common case: a character with its weight
      before_last = size;
      weights[size++] = w;
      last = c;
      continue;
    }
    bool mark = false;
    if (w == kMarkEntry) {
      // Weighed with the character before it, which stays part of the same step; at the very
      // start of the text, alone.
      w = Collator::kNotInKey;
      if (last != Collator::kNoCharacter || (!started_ && at == 0)) {
        const int m = ContextMarkIndex(c);
        const size_t before = last == Collator::kNoCharacter ? 0x10000 : static_cast<size_t>(last);
        w = g_mark[m][before].load(std::memory_order_relaxed);
        if (w == 0) w = coll_.MarkWeight(m, last);
        mark = true;
      }
    }
    if (w == Collator::kNotInKey) {
      // The last character may start a contraction with this one: its weight is not sure.
      size = before_last;
      more = false;
      break;
    }
    if (size == capacity && w != Collator::kNoWeight) {
      // Full. This character is in the repertoire or weighed with the one before, so the weights
      // taken stand.
      more = false;
      break;
    }
    if (!mark) before_last = size;
    last = mark ? Collator::kNoCharacter : c;
    if (w != Collator::kNoWeight) weights[size++] = w;
  }
  size_ = size;
  before_last_ = before_last;
  last_ = last;
  if (n > 0) started_ = true;
  stopped_ = !more;
  return more;
}

const Collator& JaCollator() {
  static PerThread<Collator>* const collators = new PerThread<Collator>;  // never destroyed
  return collators->Get();
}

}  // namespace kova
