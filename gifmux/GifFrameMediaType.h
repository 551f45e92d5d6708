// The media type of single-image GIF frames as the mux takes them:
// MEDIATYPE_Video / MEDIASUBTYPE_GifFrame with a VIDEOINFOHEADER of the
// pictures' size, so that the mux sizes its buffers for them. Whoever
// delivers GIF frames (the frame encoder, a host's source) offers this type.
#pragma once

#include "platform/dshow/base/MediaType.h"

// False when the format block cannot be allocated. frameDuration in 100 ns
// units (0: not known); temporal: later frames may hold only what changed
// since the one before.
bool MakeGifFrameMediaType(LONG width, LONG height, REFERENCE_TIME frameDuration, bool temporal, CMediaType *type);
