#pragma once
// Whether the local time zone changes its offset at least two days apart, each change inside the
// year (counted in UTC) whose rule makes it. The local-time cache finds a zone's changes by
// probing day by day: that finds every change only where no offset lasts less than a day, and
// the C library reckons a rule's changes by the UTC year of the time asked, so a change that a
// rule puts into another year makes an answer the probes cannot foresee. Where this is not
// known to hold (rules of that kind, rules this reader does not understand, zone files it cannot
// read or that count leap seconds), the cache is not used.

#include <string>
#include <string_view>

namespace kova {

// A POSIX TZ rule string such as "CET-1CEST,M3.5.0,M10.5.0/3", as the C library reads it when
// TZ names no zone file (and as a zone file's last line gives the rule after its table).
bool RuleChangesAreDaysApart(std::string_view rule);

// The bytes of a zone file (TZif, any version).
bool ZoneFileChangesAreDaysApart(std::string_view file);

// The zone the C library uses for TZ (or /etc/localtime when TZ is unset), found as it finds it:
// a zone file where TZ names one that can be read, else TZ's rule string.
bool LocalZoneChangesAreDaysApart();

}  // namespace kova
