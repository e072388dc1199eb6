/*
 * Formats a volume's total and free byte counts as one padded line: ScaleBytes picks unit and
 * decimals, FixedText rounds, and AppendField aligns. The two Drive functions only pass the query
 * on to the volume source.
 */
#include "core/capacity.h"

#include <cmath>
#include <cstdio>

namespace kova {

ScaledBytes ScaleBytes(int64_t count) {
  static constexpr std::string_view kUnits[] = {"B", "KB", "MB", "GB"};
  double v = static_cast<double>(count);
  int i = 0;
  // Strictly above: 1024 stays in B, while 1536 becomes 1.50 in KB. A negative count is never
  // divided.
  while (v > 1024 && i < 3) {
    ++i;
    v /= 1024;
  }
  return {v, kUnits[i], i == 0 ? 0 : 2};
}

namespace {

// Fixed point with a half rounded away from zero (printf rounds a half to even: 1.125 -> 1.12).
std::string FixedText(double v, int decimals) {
  double scale = decimals == 0 ? 1 : 100;
  // 1.125 gives 112.5, rounds to 113 and prints as 1.13.
  double r = std::round(v * scale);  // std::round: halves away from zero
  char buf[64];
  if (decimals == 0)
    std::snprintf(buf, sizeof buf, "%.0f", r);
  else
    std::snprintf(buf, sizeof buf, "%.2f", r / scale);
  return buf;
}

void AppendField(std::string& out, const ScaledBytes& s) {
  std::string value = FixedText(s.value, s.decimals);
  // A count of 5 becomes three blanks, 5, a blank and B; longer values are not cut.
  if (value.size() < 4) out.append(4 - value.size(), ' ');
  out += value;
  if (s.unit.size() < 2) out.append(2 - s.unit.size(), ' ');
  out += s.unit;
}

}  // namespace

std::string CapacityText(int64_t total, int64_t free) {
  std::string out = "全容量 ： ";
  AppendField(out, ScaleBytes(total));
  out += "  空容量 ： ";
  AppendField(out, ScaleBytes(free));
  return out;
}

int64_t DriveTotalBytes(VolumeSource& volumes, std::string_view root) {
  return volumes.TotalBytes(root);
}

int64_t DriveFreeBytes(VolumeSource& volumes, std::string_view root) {
  return volumes.FreeBytes(root);
}

}  // namespace kova
