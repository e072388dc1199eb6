#pragma once
// The three-byte extension filter of the walk.

#include <string>
#include <string_view>

namespace kova {

class ExtensionFilter {
 public:
  // Active only for a text of exactly three bytes, untrimmed: "txt " or "*.txt" filter nothing.
  explicit ExtensionFilter(std::string_view extension_text);

  bool Active() const { return active_; }
  // A name passes when it is at least 5 bytes long and its last three bytes equal the extension,
  // A-Z folded to a-z on both sides. The byte before those three is not looked at.
  bool Passes(std::string_view name) const;

 private:
  bool active_ = false;
  char ext_[3] = {};
};

}  // namespace kova
