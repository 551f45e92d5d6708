#include "qtexport/AudioInputFormat.h"

bool ReadAudioInputFormat(const AM_MEDIA_TYPE &type, AudioInputFormat *format) {
  if (type.majortype != MEDIATYPE_Audio || type.formattype != FORMAT_WaveFormatEx || !type.pbFormat ||
      type.cbFormat < sizeof(PCMWAVEFORMAT)) {
    return false;
  }
  // The PCM fields are those of the shorter PCMWAVEFORMAT, which some
  // sources give instead of a full WAVEFORMATEX.
  const auto *wave = reinterpret_cast<const PCMWAVEFORMAT *>(type.pbFormat);
  if (wave->wf.wFormatTag != WAVE_FORMAT_PCM) return false;
  format->sampleRate = wave->wf.nSamplesPerSec;
  format->channels = wave->wf.nChannels;
  format->bitsPerSample = wave->wBitsPerSample;
  return true;
}
