// The sample layout of a PCM audio type, as the export's audio pin reads it.
#pragma once

#include <cstdint>

#include "platform/dshow/MediaTypes.h"

struct AudioInputFormat {
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;
};

// From a FORMAT_WaveFormatEx block of MEDIATYPE_Audio with format tag 1
// (PCM) that is long enough for the PCM fields. False for anything else.
bool ReadAudioInputFormat(const AM_MEDIA_TYPE &type, AudioInputFormat *format);
