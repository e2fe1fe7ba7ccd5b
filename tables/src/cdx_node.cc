#include "cdx_node.h"

#include <cstring>

#include "bytes.h"

namespace tables {
namespace {

int bitsFor(uint32_t v) {
  int b = 0;
  while (b < 32 && (v >> b) != 0) ++b;
  return b;
}

constexpr size_t kLeafArea = kPageSize - 24;

size_t common(const std::string& a, const std::string& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}
size_t trailing(const std::string& k, char fill, size_t dup) {
  size_t n = 0;
  while (n + dup < k.size() && k[k.size() - 1 - n] == fill) ++n;
  return n;
}

// Bits of the record number and bytes per entry for a leaf whose largest record number is maxRec.
void leafLayout(int keyLen, uint32_t maxRec, int& recBits, int& countBits, int& bytes) {
  countBits = bitsFor(uint32_t(keyLen));
  int need = bitsFor(maxRec);
  if (need < 12) need = 12;
  bytes = (need + 2 * countBits + 7) / 8;
  if (bytes > 8) bytes = 8;
  recBits = bytes * 8 - 2 * countBits;
  if (recBits > 32) recBits = 32;
}

}  // namespace

bool decodeNode(const uint8_t* p, int keyLen, char fill, CdxNode& out, std::string& why) {
  out = CdxNode{};
  out.attr = le16(p);
  size_t n = le16(p + 2);
  out.left = le32(p + 4);
  out.right = le32(p + 8);
  if (out.attr > 3) {
    why = "bad node attributes " + std::to_string(out.attr);
    return false;
  }
  if (keyLen < 1 || keyLen > 240) {
    why = "bad key length";
    return false;
  }
  if (!out.isLeaf()) {
    if (n > interiorCapacity(keyLen)) {
      why = "interior node claims " + std::to_string(n) + " keys";
      return false;
    }
    const uint8_t* e = p + 12;
    for (size_t i = 0; i < n; ++i, e += keyLen + 8) {
      out.keys.emplace_back(reinterpret_cast<const char*>(e), size_t(keyLen));
      out.recs.push_back(be32(e + keyLen));
      out.children.push_back(be32(e + keyLen + 4));
    }
    return true;
  }
  uint32_t recMask = le32(p + 14);
  int dupMask = p[18], trailMask = p[19];
  int recBits = p[20], dupBits = p[21], trailBits = p[22], bytes = p[23];
  if (bytes < 1 || bytes > 8 || recBits > 32 || dupBits > 8 || trailBits > 8 ||
      recBits + dupBits + trailBits > bytes * 8) {
    why = "bad leaf bit layout";
    return false;
  }
  (void)recMask;
  (void)dupMask;
  (void)trailMask;
  if (n * size_t(bytes) > kLeafArea) {
    why = "leaf claims " + std::to_string(n) + " keys";
    return false;
  }
  size_t keyEnd = kPageSize;  // key bytes are taken from here backwards
  size_t entriesEnd = 24 + n * size_t(bytes);
  std::string prev;
  for (size_t i = 0; i < n; ++i) {
    uint64_t v = 0;
    for (int b = 0; b < bytes; ++b) v |= uint64_t(p[24 + i * size_t(bytes) + size_t(b)]) << (8 * b);
    uint32_t rec = uint32_t(v & ((uint64_t(1) << recBits) - 1));
    size_t dup = size_t((v >> recBits) & ((1u << dupBits) - 1));
    size_t trail = size_t((v >> (recBits + dupBits)) & ((1u << trailBits) - 1));
    if (dup + trail > size_t(keyLen) || dup > prev.size()) {
      why = "leaf key " + std::to_string(i + 1) + " has bad counts";
      return false;
    }
    size_t stored = size_t(keyLen) - dup - trail;
    if (stored > keyEnd - entriesEnd) {
      why = "leaf key bytes overrun the entries";
      return false;
    }
    keyEnd -= stored;
    std::string k = prev.substr(0, dup);
    k.append(reinterpret_cast<const char*>(p + keyEnd), stored);
    k.append(trail, fill);
    out.keys.push_back(k);
    out.recs.push_back(rec);
    prev = std::move(k);
  }
  return true;
}

LeafSizer::LeafSizer(int keyLen, char fill, uint32_t maxRec) : keyLen_(keyLen), fill_(fill) {
  int recBits, countBits;
  leafLayout(keyLen, maxRec, recBits, countBits, entryBytes_);
}

void LeafSizer::add(const std::string& prev, const std::string& key) {
  size_t dup = count_ == 0 ? 0 : common(prev, key);
  size_t trail = trailing(key, fill_, dup);
  keyBytes_ += size_t(keyLen_) - dup - trail;
  ++count_;
}

bool LeafSizer::fits() const { return count_ * size_t(entryBytes_) + keyBytes_ <= kLeafArea; }

bool encodeNode(const CdxNode& node, int keyLen, char fill, uint8_t* p) {
  std::memset(p, 0, kPageSize);
  put16(p, node.attr);
  put16(p + 2, uint16_t(node.size()));
  put32(p + 4, node.left);
  put32(p + 8, node.right);
  if (!node.isLeaf()) {
    if (node.size() > interiorCapacity(keyLen)) return false;
    uint8_t* e = p + 12;
    for (size_t i = 0; i < node.size(); ++i, e += keyLen + 8) {
      std::memcpy(e, node.keys[i].data(), size_t(keyLen));
      putBe32(e + keyLen, node.recs[i]);
      putBe32(e + keyLen + 4, node.children[i]);
    }
    return true;
  }
  uint32_t maxRec = 0;
  for (uint32_t r : node.recs) maxRec = r > maxRec ? r : maxRec;
  int recBits, countBits, bytes;
  leafLayout(keyLen, maxRec, recBits, countBits, bytes);
  if (bitsFor(maxRec) > recBits) return false;
  size_t keyEnd = kPageSize;
  size_t entriesEnd = 24 + node.size() * size_t(bytes);
  if (entriesEnd > kPageSize) return false;
  for (size_t i = 0; i < node.size(); ++i) {
    const std::string& k = node.keys[i];
    size_t dup = i == 0 ? 0 : common(node.keys[i - 1], k);
    size_t trail = trailing(k, fill, dup);
    size_t stored = size_t(keyLen) - dup - trail;
    if (stored > keyEnd - entriesEnd) return false;
    keyEnd -= stored;
    std::memcpy(p + keyEnd, k.data() + dup, stored);
    uint64_t v = uint64_t(node.recs[i]) | uint64_t(dup) << recBits |
                 uint64_t(trail) << (recBits + countBits);
    for (int b = 0; b < bytes; ++b) p[24 + i * size_t(bytes) + size_t(b)] = uint8_t(v >> (8 * b));
  }
  put16(p + 12, uint16_t(keyEnd - entriesEnd));
  put32(p + 14, recBits >= 32 ? 0xFFFFFFFFu : (1u << recBits) - 1);
  p[18] = uint8_t((1u << countBits) - 1);
  p[19] = uint8_t((1u << countBits) - 1);
  p[20] = uint8_t(recBits);
  p[21] = uint8_t(countBits);
  p[22] = uint8_t(countBits);
  p[23] = uint8_t(bytes);
  return true;
}

}  // namespace tables
