/*
 * Converts the body of an application extension to and from its fields; the payload is joined on
 * reading and cut into sub-blocks afresh on writing, so the original boundaries are not kept.
 */
#include "gifmux/GifApplication.h"

#include <cstring>

#include "gifmux/GifFormat.h"
#include "gifmux/SubBlocks.h"

CGifApplication::CGifApplication() {
  label = gif::kApplicationLabel;
  std::memset(identifier, 0, sizeof identifier);
  std::memset(authCode, 0, sizeof authCode);
}

const uint8_t *CGifApplication::ReadBody(const uint8_t *p, const uint8_t *end) {
  // These 12 bytes cover both copies below; ReadSubBlocks checks the rest against end itself.
  if (!gif::Fits(p, end, 1 + gif::kApplicationBodySize))
    return nullptr;
  std::memcpy(identifier, p + 1, sizeof identifier);
  std::memcpy(authCode, p + 9, sizeof authCode);
  return ReadSubBlocks(p + 1 + gif::kApplicationBodySize, end, data);
}

bool CGifApplication::WriteBody(ByteBuffer &out) const {
  uint8_t body[1 + gif::kApplicationBodySize];
  body[0] = gif::kApplicationBodySize;
  std::memcpy(body + 1, identifier, sizeof identifier);
  std::memcpy(body + 9, authCode, sizeof authCode);
  // Empty data still yields the chain's terminator. On failure out may already hold the fixed
  // body.
  return out.Append(body, sizeof body) != 0 && WriteSubBlocks(out, data.Data(), data.Size());
}

bool CGifApplication::IsLoopingBlock() const {
  // Name and code must match as a pair: NETSCAPE with 1.0 does not count.
  const bool named = (std::memcmp(identifier, "NETSCAPE", 8) == 0 && std::memcmp(authCode, "2.0", 3) == 0) ||
                     (std::memcmp(identifier, "ANIMEXTS", 8) == 0 && std::memcmp(authCode, "1.0", 3) == 0);
  // Sub-block index 1 is the loop count.
  return named && data.Size() > 0 && data.Data()[0] == 1;
}
