#pragma once
// The readings behind MemoryTheProcessMayUse(), each from the text of the system file it comes
// from, so tests can give their own files: /proc/meminfo, the memory control group's limit and
// use, and the address-space limit against the process's size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kova {

// MemAvailable of a /proc/meminfo text, in bytes; none when the line is missing or unreadable.
std::optional<uint64_t> AvailableOfMeminfo(std::string_view meminfo);

// VmSize of a /proc/self/status text, in bytes; none when the line is missing or unreadable.
std::optional<uint64_t> VmSizeOfStatus(std::string_view status);

// Room below a limit: `limit` - `used`, 0 when the use is past the limit. A limit text of
// "max" (cgroup v2) or a v1 limit of 2^62 bytes or more (the kernel's figure for none), or a
// text that is not a whole number, gives none.
std::optional<uint64_t> RoomBelowLimit(std::string_view limit, std::string_view used);

// The least room left in the memory control groups of the process, as its /proc/self/cgroup
// text names them, and in their parents (a parent's limit binds its children too), read below
// `root` + "/sys/fs/cgroup": v2's memory.max and memory.current, else v1's
// memory.limit_in_bytes and memory.usage_in_bytes of the memory controller. None when no group
// on the way up has a limit.
std::optional<uint64_t> CgroupRoom(const std::string& root, std::string_view self_cgroup);

// What the process may still take, from the files below `root` ("" for the system's own) and
// an address-space limit `address_limit` (UINT64_MAX for none): the least of the available
// memory, the control groups' room and the address-space limit less the process's size. 0 when
// none of them can be read.
uint64_t MemoryMayUseBelow(const std::string& root, uint64_t address_limit);

}  // namespace kova
