#pragma once
// The capacity text of a volume: "全容量 ： ... 空容量 ： ...", as status panel 0 shows it.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/volumes.h"

namespace kova {

struct ScaledBytes {
  double value = 0;
  std::string_view unit;  // "B", "KB", "MB" or "GB"
  int decimals = 0;       // 0 for "B", else 2
};

// Divides by 1024 while the value is above 1024, at most three times.
ScaledBytes ScaleBytes(int64_t count);

// Both counts scaled, each value padded to 4 characters and each unit right-aligned in 2.
std::string CapacityText(int64_t total, int64_t free);

// The volume's counts; -1 when it is not ready.
int64_t DriveTotalBytes(VolumeSource& volumes, std::string_view root);
int64_t DriveFreeBytes(VolumeSource& volumes, std::string_view root);

}  // namespace kova
