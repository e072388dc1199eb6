#include "core/text_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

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

struct Cp932Encoder::Impl {
  UConverter* cnv;
  std::vector<UChar> wide;
};

Cp932Encoder::Cp932Encoder() : impl_(new Impl{OpenCp932(), {}}) {
  // "?" for what the code page cannot hold, as the original platform's conversion wrote it
  // (ICU's own substitution for this code page is 0xFC 0xFC).
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setSubstChars(impl_->cnv, "?", 1, &status);
}

Cp932Encoder::~Cp932Encoder() {
  ucnv_close(impl_->cnv);
  delete impl_;
}

bool Cp932Encoder::Append(std::string_view text, std::string& out) {
  bool plain = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      plain = false;
      break;
    }
  if (plain) {  // ASCII is the same in both: the common case costs a copy
    out.append(text);
    return false;
  }
  auto& wide = impl_->wide;
  wide.resize(text.size() + 1);
  int32_t wlen = 0;
  int32_t subs = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wlen, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, &subs, &status);
  if (U_FAILURE(status)) {
    out.append(text.size(), '?');
    return true;
  }
  bool substituted = subs > 0;
  for (int32_t i = 0; i < wlen; ++i) wide[i] = BeforeFromUnicode(wide[i]);
  // U+FFFD has no code-page form: it comes out as "?" like any other character without one.
  for (int32_t i = 0; i < wlen && !substituted; ++i) substituted = wide[i] == 0xFFFD;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(wlen) * 2 + 2);
  status = U_ZERO_ERROR;
  ucnv_reset(impl_->cnv);
  int32_t n = ucnv_fromUChars(impl_->cnv, out.data() + at, static_cast<int32_t>(out.size() - at),
                              wide.data(), wlen, &status);
  out.resize(at + (U_SUCCESS(status) ? n : 0));
  if (!substituted) {
    // Characters without a code-page form were written as "?": tell by a round trip.
    std::string_view written(out.data() + at, out.size() - at);
    size_t questions_in = 0, questions_out = 0;
    for (int32_t i = 0; i < wlen; ++i) questions_in += wide[i] == u'?';
    for (char c : written) questions_out += c == '?';
    substituted = questions_out != questions_in;
  }
  return substituted;
}

}  // namespace kova
