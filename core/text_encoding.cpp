#include "core/text_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kova {

bool IsValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  int32_t n = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

bool AppendWellFormedUtf8(std::string_view bytes, std::string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const int32_t n = static_cast<int32_t>(bytes.size());
  bool replaced = false;
  int32_t clean = 0;  // start of the run of well-formed bytes not yet appended
  for (int32_t i = 0; i < n;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c >= 0) continue;
    out.append(bytes.data() + clean, static_cast<size_t>(start - clean));
    out.append("\xEF\xBF\xBD");
    clean = i;
    replaced = true;
  }
  out.append(bytes.data() + clean, static_cast<size_t>(n - clean));
  return replaced;
}

namespace {

UConverter* OpenCp932() {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("windows-932", &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU has no converter for windows-932");
  return cnv;
}

// ICU's windows-932 table comes from IBM's code page 943, which trades the controls 0x1A, 0x1C
// and 0x7F round (0x1A is U+001C there, 0x1C U+007F, 0x7F U+001A); Windows keeps all of ASCII
// as it is. These undo the trade on the UTF-16 side of each conversion.
// Before encoding, the JIS forms of seven characters that Linux input methods and file names use
// (the wave dash 〜 above all) are taken to the forms the code page holds, as glibc's CP932 does;
// otherwise a name like "資料〜旧版" would lose its 〜 to "?".
UChar BeforeFromUnicode(UChar c) {
  switch (c) {
    case 0x1A: return 0x1C;
    case 0x1C: return 0x7F;
    case 0x7F: return 0x1A;
    case 0x301C: return 0xFF5E;  // WAVE DASH -> FULLWIDTH TILDE (0x8160)
    case 0x2016: return 0x2225;  // DOUBLE VERTICAL LINE -> PARALLEL TO (0x8161)
    case 0x2212: return 0xFF0D;  // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS (0x817C)
    case 0x2014: return 0x2015;  // EM DASH -> HORIZONTAL BAR (0x815C)
    case 0x00A2: return 0xFFE0;  // CENT SIGN (0x8191)
    case 0x00A3: return 0xFFE1;  // POUND SIGN (0x8192)
    case 0x00AC: return 0xFFE2;  // NOT SIGN (0x81CA)
    default: return c;
  }
}
UChar AfterToUnicode(UChar c) {
  switch (c) {
    case 0x1C: return 0x1A;
    case 0x7F: return 0x1C;
    case 0x1A: return 0x7F;
    default: return c;
  }
}

// Bytes that the code page does not define become U+FFFD (ICU would write the control U+001A).
void ReplaceUndefined(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                      UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

}  // namespace

std::string DecodeCp932(std::string_view bytes) {
  UConverter* cnv = OpenCp932();
  std::vector<UChar> wide(bytes.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv, ReplaceUndefined, nullptr, nullptr, nullptr, &status);
  int32_t wlen = ucnv_toUChars(cnv, wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                               static_cast<int32_t>(bytes.size()), &status);
  ucnv_close(cnv);
  if (U_FAILURE(status)) return {};
  for (int32_t i = 0; i < wlen; ++i) wide[i] = AfterToUnicode(wide[i]);
  std::string out(static_cast<size_t>(wlen) * 3 + 1, '\0');
  int32_t len = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, wide.data(), wlen, 0xFFFD,
                     nullptr, &status);
  out.resize(U_SUCCESS(status) ? len : 0);
  return out;
}

namespace {

constexpr uint16_t kNoForm = 0xFFFF;  // no two-byte code of the code page reads FF FF

// The code-page form of every character of the Basic Multilingual Plane (code page 932 holds
// nothing beyond it): one byte below 0x100, else the lead byte in the high half. Made once with
// ICU's converter, one character at a time, which the code page's statelessness allows; encoding
// is then a table look-up per character instead of two conversions per text.
std::vector<uint16_t> MakeFormTable() {
  std::vector<uint16_t> table(0x10000, kNoForm);
  UConverter* cnv = OpenCp932();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  for (uint32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // not characters; UTF-8 cannot hold them
    UChar u = BeforeFromUnicode(static_cast<UChar>(c));
    char bytes[4];
    status = U_ZERO_ERROR;
    ucnv_reset(cnv);
    int32_t n = ucnv_fromUChars(cnv, bytes, sizeof bytes, &u, 1, &status);
    if (U_FAILURE(status) || n < 1 || n > 2) continue;
    // Only forms that read back as the character: ICU's table also maps a few private-use
    // characters one way onto ordinary ones (U+F86F onto №), which Windows does not.
    UChar back[4];
    status = U_ZERO_ERROR;
    ucnv_reset(cnv);
    if (ucnv_toUChars(cnv, back, 4, bytes, n, &status) != 1 || U_FAILURE(status) || back[0] != u)
      continue;
    auto b0 = static_cast<unsigned char>(bytes[0]);
    table[c] = n == 1 ? b0 : static_cast<uint16_t>(b0 << 8 | static_cast<unsigned char>(bytes[1]));
  }
  ucnv_close(cnv);
  return table;
}

const std::vector<uint16_t>& FormTable() {
  static const std::vector<uint16_t> table = MakeFormTable();
  return table;
}

}  // namespace

struct Cp932Encoder::Impl {
  const std::vector<uint16_t>& forms;
};

Cp932Encoder::Cp932Encoder() : impl_(new Impl{FormTable()}) {}

Cp932Encoder::~Cp932Encoder() { delete impl_; }

bool Cp932Encoder::Append(std::string_view text, std::string& out) {
  const size_t start = out.size();
  out.append(text);
  return EncodeTail(out, start);
}

bool Cp932Encoder::EncodeTail(std::string& text, size_t from) {
  bool substituted = false;
  text.resize(from + EncodeInPlace(text.data() + from, text.size() - from, substituted));
  return substituted;
}

size_t Cp932Encoder::EncodeInPlace(char* text, size_t n, bool& substituted) const {
  // A code-page form is never longer than the UTF-8 it stands for (nor is "?" for a character
  // or a bad sequence), so the bytes are rewritten in place from the left.
  auto* p = reinterpret_cast<uint8_t*>(text);
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  uint64_t word;
  size_t i = 0;
  // Leading ASCII, the same in both, stays where it is.
  while (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & kHigh) == 0)) i += 8;
  while (i < n && p[i] < 0x80) ++i;
  size_t d = i;
  const uint16_t* forms = impl_->forms.data();
  while (i < n) {
    const uint8_t b = p[i];
    if (b < 0x80) {  // controls included; eight at a time where they come in runs
      while (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & kHigh) == 0)) {
        std::memcpy(p + d, &word, 8);
        d += 8;
        i += 8;
      }
      while (i < n && p[i] < 0x80) p[d++] = p[i++];
      continue;
    }
    UChar32 c = -1;
    if ((b & 0xF0) == 0xE0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80)
      c = (b & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      i += 3;  // the common case of Japanese text, read without the general decoder
    } else {
      // Anything else, bad sequences too, as ICU reads it: one "?" for each maximal bad part.
      // No sequence is longer than four bytes, so the decoder needs to see no further.
      const int32_t left = static_cast<int32_t>(std::min<size_t>(n - i, 4));
      int32_t k = 0;
      U8_NEXT(p + i, k, left, c);
      i += static_cast<size_t>(k);
    }
    const uint16_t form = c >= 0 && c < 0x10000 ? forms[c] : kNoForm;
    if (form == kNoForm) {
      // "?" as the original platform's conversion wrote it (ICU's own would be FC FC).
      p[d++] = '?';
      substituted = true;
    } else if (form < 0x100) {
      p[d++] = static_cast<uint8_t>(form);
    } else {
      p[d++] = static_cast<uint8_t>(form >> 8);
      p[d++] = static_cast<uint8_t>(form & 0xFF);
    }
  }
  return d;
}

}  // namespace kova
