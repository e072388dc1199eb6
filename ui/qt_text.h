#pragma once
// Texts cross into Qt only at the widget boundary: inside the program they are UTF-8 bytes.
// Bytes that are not valid UTF-8 show as U+FFFD and never fail.

#include <QString>

#include <string>
#include <string_view>

namespace kova::ui {

inline QString ToQString(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string ToBytes(const QString& text) { return text.toStdString(); }

}  // namespace kova::ui
