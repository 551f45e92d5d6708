// How an FLC encoding step ended.
#pragma once

enum class FlcStatus {
  ok,
  sinkFailed,   // the byte sink refused a write
  outOfMemory,  // the picture buffers could not be allocated
  full,         // the file reached the format's frame count or size limit
  noPicture     // nothing to finish: no picture was added
};
