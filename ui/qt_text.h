#pragma once
// Texts cross into Qt only at the widget boundary: inside the program they are UTF-8 bytes.
// Bytes that are not valid UTF-8 show as U+FFFD and never fail.

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace kova::ui {

inline QString ToQString(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string ToBytes(const QString& text) { return text.toStdString(); }

// Bytes kept as they are in an item's data, for texts that need not be UTF-8 (paths): the text
// shown cannot give them back.
inline QByteArray ExactBytes(std::string_view bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline std::string FromExactBytes(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace kova::ui
