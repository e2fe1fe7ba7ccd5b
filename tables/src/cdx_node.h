// One 512-byte node of a FoxPro compact index (every tag of a .cdx, and its tag-of-tags).
//
// Node header (little-endian):
//   OFFSET SIZE DESCRIPTION
//   0      2    attributes: 0 interior, 1 root, 2 leaf (1+2 a root that is a leaf)
//   2      2    number of keys
//   4      4    left sibling on the same level (-1 none)
//   8      4    right sibling on the same level (-1 none)
// Interior node: from offset 12, per key: the key (full key length), then the record number
//   and the child node offset, each 4 bytes big-endian. The key is the last key of the child's
//   subtree.
// Leaf node (compact):
//   12     2    free bytes in the key area
//   14     4    record number mask
//   18     1    duplicate count mask
//   19     1    trailing count mask
//   20     1    bits for the record number
//   21     1    bits for the duplicate count
//   22     1    bits for the trailing count
//   23     1    bytes per entry (record number, duplicate and trailing count packed together)
//   24     ...  entries, one per key: a little-endian integer of that many bytes holding the
//               record number in its low bits, the duplicate count above it, the trailing count
//               in the high bits
//   ...    512  key bytes, packed from the end of the node backwards: for each key only the
//               bytes after its duplicate count (the leading bytes it shares with the key before)
//               and before its trailing count (trailing blanks, or zeros for binary keys)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tables {

constexpr uint32_t kPageSize = 512;
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct CdxNode {
  uint16_t attr = 3;  // root leaf
  uint32_t left = kNone, right = kNone;
  std::vector<std::string> keys;
  std::vector<uint32_t> recs;
  std::vector<uint32_t> children;  // interior nodes only

  bool isLeaf() const { return attr & 2; }
  bool isRoot() const { return attr & 1; }
  size_t size() const { return keys.size(); }
};

// Decodes a node; false (with the reason) when the bytes cannot be a node of this key length.
bool decodeNode(const uint8_t* page, int keyLen, char fill, CdxNode& out, std::string& why);
// Encodes a node; false when its keys do not fit in one page.
bool encodeNode(const CdxNode& node, int keyLen, char fill, uint8_t* page);
// How many keys an interior node of this key length holds.
inline size_t interiorCapacity(int keyLen) { return (kPageSize - 12) / size_t(keyLen + 8); }

// Incremental size of a leaf while keys are added in order (for building leaves and splitting).
class LeafSizer {
 public:
  LeafSizer(int keyLen, char fill, uint32_t maxRec);
  // Bytes the leaf needs after adding `key` (following `prev`, empty for the first).
  void add(const std::string& prev, const std::string& key);
  bool fits() const;
  int entryBytes() const { return entryBytes_; }

 private:
  int keyLen_;
  char fill_;
  int entryBytes_;
  size_t count_ = 0, keyBytes_ = 0;
};

}  // namespace tables
