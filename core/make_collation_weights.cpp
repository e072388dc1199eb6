// make_collation_weights: writes the source of the weights the collator gives the characters a
// key may hold (see core/collation_weights.h), asked of ICU one by one.
//
//   make_collation_weights OUTPUT.cpp

#include <unicode/uversion.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/collation.h"
#include "core/collation_weights.h"

namespace kova {
// None yet: this program makes them.
const BuiltCollationWeights* BuiltWeights() { return nullptr; }
}  // namespace kova

namespace {

// The u suffix keeps each literal unsigned, and the comma after the last number is allowed in an
// initializer. An empty list would give empty braces, which an array of unstated size can't take.
void WriteNumbers(std::ofstream& out, const char* name, const std::vector<uint32_t>& numbers) {
  out << "constexpr uint32_t " << name << "[] = {";
  for (size_t i = 0; i < numbers.size(); ++i) {
    // A new line starts at i = 0, 8, 16, so ten numbers fill one line and put two on the next.
    out << (i % 8 == 0 ? "\n   " : "") << ' ' << numbers[i] << "u,";
  }
  out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kova;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_collation_weights OUTPUT.cpp\n");
    return 2;
  }
  const Collator coll;
  // Blocks are half-open and laid end to end, so a character's index is the sizes of the blocks
  // before its own plus c - b.first.
  std::vector<uint32_t> primary;
  for (const CodeBlock& b : kKeyBlocks)
    for (char32_t c = b.first; c < b.end; ++c) primary.push_back(coll.LookUpKeyEntry(c));
  std::vector<uint32_t> marks;
  // One row per context mark, with the kNoCharacter weight last. With 3 characters in the blocks a
  // row holds 4, and mark 2's second character is at 2 * 4 + 1 = 9.
  for (int m = 0; m < kContextMarks; ++m) {
    for (const CodeBlock& b : kMarkBlocks)
      for (char32_t c = b.first; c < b.end; ++c) marks.push_back(coll.LookUpMarkWeight(m, c));
    marks.push_back(coll.LookUpMarkWeight(m, Collator::kNoCharacter));
  }
  const std::array<uint8_t, 4> version = coll.Version();

  const std::string path = argv[1];
  // Written beside the output and renamed only when whole, so a failed write leaves any earlier
  // output as it was.
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << "// Made by make_collation_weights when the program was built, from ICU "
        << U_ICU_VERSION << ".\n#include \"core/collation_weights.h\"\n\n"
        << "namespace kova {\nnamespace {\n\n";
    WriteNumbers(out, "kPrimary", primary);
    out << "static_assert(sizeof kPrimary / sizeof kPrimary[0] == kBuiltPrimaryCount);\n\n";
    WriteNumbers(out, "kMarks", marks);
    out << "static_assert(sizeof kMarks / sizeof kMarks[0] == kBuiltMarkCount * " << kContextMarks
        << ");\n\n";
    // Widened to unsigned because a uint8_t would be streamed as a character, not a number.
    out << "constexpr BuiltCollationWeights kWeights{{" << unsigned{version[0]} << ", "
        << unsigned{version[1]} << ", " << unsigned{version[2]} << ", " << unsigned{version[3]}
        << "}, kPrimary, kMarks};\n\n}  // namespace\n\n"
        << "const BuiltCollationWeights* BuiltWeights() { return &kWeights; }\n\n"
        << "}  // namespace kova\n";
    // Stream errors stick, so this one test also catches a failed open or an earlier failed write.
    if (!out.flush()) {
      std::fprintf(stderr, "make_collation_weights: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::perror("make_collation_weights: rename");
    return 1;
  }
  return 0;
}
