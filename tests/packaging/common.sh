# Helpers of the packaging tests, sourced by each of them.

failures=0
# Counts a failure and goes on, so one run reports them all; `finish` ends with them.
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
  [ "$failures" -eq 0 ] || exit 1
  echo "$1"
}

# Exits 77, ctest's "skipped", when one of the tools named is not installed.
need_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
  done
}

# The options that `KOVA_CLI --help` names, one a line: options_of KOVA_CLI
options_of() {
  "$1" --help | grep -oE -- '(^|[ ,])--?[A-Za-z][A-Za-z-]*' | tr -d ' ,' | sort -u
}

# The values an option takes, as kova-cli names them when it refuses one ("use a, b or c"):
# values_of KOVA_CLI OPTION
values_of() {
  "$1" "$2" '?' . 2>&1 >/dev/null | sed -n 's/.*: use //p' | sed 's/, / /g; s/ or / /g'
}
