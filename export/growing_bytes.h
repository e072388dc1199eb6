#pragma once
// A buffer for formatting large outputs: bytes that grow without being zeroed first, written
// through a pointer, so a line or a row costs no allocation and no check per field.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace kova {

class Bytes {
 public:
  // Room for n more bytes at the end; Commit() says how many were written.
  char* Room(size_t n) {
    if (size_ + n > capacity_) Grow(size_ + n);
    return data_.get() + size_;
  }
  void Commit(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }
  void Append(std::string_view s) {
    if (s.empty()) return;  // an empty view may hold no pointer, which memcpy must not get
    char* p = Room(s.size());
    std::memcpy(p, s.data(), s.size());
    size_ += s.size();
  }
  void Clear() { size_ = 0; }
  size_t size() const { return size_; }
  std::string_view View() const { return {data_.get(), size_}; }

 private:
  void Grow(size_t need) {
    const size_t capacity = std::max(need, capacity_ * 2 + 4096);
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

}  // namespace kova
