#pragma once
// The collator's weights for the characters a key may hold, looked up when the program is built
// (by make_collation_weights), so that a run need not ask ICU for them: ICU's first look-up of a
// collation element sets up tables of the whole collation first, some 40 million instructions,
// more than all the keys of a sort of 100,000 rows. They are used only where the collator at run
// time has the version of the one that gave them: ICU changes that version whenever the weights
// it gives may change.

#include <cstdint>
#include <span>

namespace kova {

// Blocks of code points, each from `first` up to `end`.
struct CodeBlock {
  char32_t first, end;
};
// Every character of the key repertoire lies in one of these (see InPrimaryKeyRepertoire).
inline constexpr CodeBlock kKeyBlocks[] = {
    {0x0000, 0x0080}, {0x3000, 0x3100}, {0x4E00, 0xA000}, {0xFF01, 0xFFA0}};
// The characters before a context mark whose pairs with it are in the table: all of the key
// blocks but the ideographs, which a mark seldom follows (those pairs are looked up when met).
inline constexpr CodeBlock kMarkBlocks[] = {{0x0000, 0x0080}, {0x3000, 0x3100}, {0xFF01, 0xFFA0}};

constexpr size_t BlocksSize(std::span<const CodeBlock> blocks) {
  size_t n = 0;
  for (const CodeBlock& b : blocks) n += b.end - b.first;
  return n;
}

struct BuiltCollationWeights {
  uint8_t version[4];       // ucol_getVersion of the collator that gave them
  const uint32_t* primary;  // Collator::KeyEntry of each code point of kKeyBlocks in turn
  // Collator::MarkWeight of each context mark (by its ContextMarkIndex) after each code point of
  // kMarkBlocks in turn, and then at the start of a text.
  const uint32_t* marks;
};
inline constexpr size_t kBuiltPrimaryCount = BlocksSize(kKeyBlocks);
inline constexpr size_t kBuiltMarkCount = BlocksSize(kMarkBlocks) + 1;  // per mark

// The weights made when the program was built; null in the program that makes them.
const BuiltCollationWeights* BuiltWeights();

}  // namespace kova
