// One queued frame or audio chunk with its time span, in seconds.
#pragma once
#include "support/ByteBuffer.h"

class CTimedBuffer : public ByteBuffer {
 public:
  double start = 0;
  double duration = 0;
};
