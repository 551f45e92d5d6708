// One queued frame or audio chunk with its time span, in seconds.
#pragma once
#include <cstdint>
#include "support/ByteBuffer.h"
#include "support/VideoFormatCode.h"

class CTimedBuffer : public ByteBuffer {
 public:
  double start = 0;
  double duration = 0;
  // A frame's picture as it was copied (0 for sound): a later sample may
  // change the format while this frame waits in the queue, and the frame is
  // described by its own.
  uint16_t width = 0;
  uint16_t height = 0;
  VideoFormatCode formatCode = 0;
};
