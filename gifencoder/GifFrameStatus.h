// What encoding a GIF frame came to.
#pragma once

enum class GifFrameStatus {
  ok,
  badFrame,     // no pixels, a size beyond 65535, or rows shorter than the width
  outOfMemory,  // the encoder's buffers could not be allocated
  sinkFailed    // the byte sink refused a write
};
