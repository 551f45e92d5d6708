// Small hand-built GIF encodings for the byte-level tests: each helper gives
// the bytes of one part, so a case reads as the file it stands for.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/ByteBuffer.h"

typedef std::vector<uint8_t> Bytes;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline Bytes Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

inline Bytes ToBytes(const ByteBuffer &b) { return Bytes(b.Data(), b.Data() + b.Size()); }

inline Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Colour table of 2^(n + 1) entries whose bytes count up from seed.
inline Bytes Table(uint8_t n, uint8_t seed = 0) {
  Bytes t((2u << n) * 3);
  for (size_t i = 0; i < t.size(); ++i)
    t[i] = uint8_t(seed + i);
  return t;
}

// Signature and logical screen descriptor; packed carries the table flags.
inline Bytes Screen(const char *version, uint16_t w, uint16_t h, uint8_t packed, uint8_t bg = 0,
                    uint8_t aspect = 0) {
  return Cat({Text(std::string("GIF") + version), Le16(w), Le16(h), {packed, bg, aspect}});
}

inline Bytes Gce(uint8_t packed, uint16_t delay, uint8_t index) {
  return Cat({{0x21, 0xF9, 0x04, packed}, Le16(delay), {index, 0x00}});
}

// Payload as canonical sub-blocks (full 255-byte ones, then the rest).
inline Bytes Chain(const Bytes &payload) {
  Bytes c;
  for (size_t i = 0; i < payload.size(); i += 255) {
    size_t n = payload.size() - i < 255 ? payload.size() - i : 255;
    c.push_back(uint8_t(n));
    c.insert(c.end(), payload.begin() + i, payload.begin() + i + n);
  }
  c.push_back(0);
  return c;
}

inline Bytes Image(uint16_t w, uint16_t h, uint8_t packed, const Bytes &table, const Bytes &chain,
                   uint8_t codeSize = 2) {
  return Cat({{0x2C}, Le16(1), Le16(2), Le16(w), Le16(h), {packed}, table, {codeSize}, chain});
}

inline Bytes Comment(const std::string &s) { return Cat({{0x21, 0xFE}, Chain(Text(s))}); }

inline Bytes App(const std::string &id11, const Bytes &chain) {
  return Cat({{0x21, 0xFF, 0x0B}, Text(id11), chain});
}

inline const Bytes kLoopBlock = Cat({{0x21, 0xFF, 0x0B}, Text("NETSCAPE2.0"), {0x03, 0x01, 0x00, 0x00, 0x00}});
inline const Bytes kTrailer = {0x3B};
