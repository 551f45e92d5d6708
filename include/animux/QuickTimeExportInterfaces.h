/* The COM surface of "Norvane QT FLC Export": its CLSID, the settings
 * interfaces of the filter and of its pins, and the property pages the pins
 * name. IProgressPosition is shared with the GIF mux; ITagWriter is the tag
 * set's. */
#pragma once

#include "animux/ProgressPosition.h"
#include "animux/TagWriter.h"

ANIMUX_GUID(CLSID_QuickTimeExport, 0x4B7DC760, 0x34AE, 0x4654, 0x8E, 0x8B, 0xE7, 0x20, 0x65, 0x7B, 0xCC, 0x76);

ANIMUX_GUID(IID_IQuickTimeExportSettings, 0xF7F6B5CC, 0xD5E5, 0x48A2, 0x8E, 0x29, 0x10, 0x5C, 0x3E, 0x71, 0x60,
            0x01);

ANIMUX_GUID(IID_IQuickTimeExportOutputFile, 0x5A1A75E0, 0x2702, 0x4291, 0xA8, 0xF6, 0x8C, 0x6F, 0xDD, 0xE5, 0x63,
            0xA4);

/* The video codec settings answer to either identifier: hosts ask by both. */
ANIMUX_GUID(IID_IVideoCodecSettings, 0xF591EA94, 0x5DBA, 0x47C1, 0x99, 0x47, 0xE7, 0x67, 0x8A, 0x60, 0xCC, 0x7F);
ANIMUX_GUID(IID_IVideoCodecSettingsAlias, 0x47A9025F, 0x1851, 0x4044, 0x9B, 0x65, 0xC1, 0x5B, 0x18, 0xBD, 0xC1,
            0x1A);

ANIMUX_GUID(IID_IAudioCodecSettings, 0xB8EE74C8, 0x7EAE, 0x4016, 0x90, 0x7D, 0x4F, 0x8D, 0x38, 0x18, 0xF9, 0x5E);

/* The property pages the pins name through ISpecifyPropertyPages. */
ANIMUX_GUID(CLSID_VideoCodecPropertyPage, 0x022FBDE6, 0x2ABF, 0x45B0, 0xA2, 0x9C, 0x32, 0x75, 0x67, 0x0E, 0x3F,
            0x14);
ANIMUX_GUID(CLSID_AudioCodecPropertyPage, 0x742F9F46, 0xC322, 0x4213, 0xBC, 0x21, 0xB8, 0x5D, 0x0A, 0x80, 0x37,
            0x69);

/* Settings of the export as a whole. Quality is a percentage (default 100),
 * data rates are bits per second (default 0: none asked for). */
#undef INTERFACE
#define INTERFACE IQuickTimeExportSettings
DECLARE_INTERFACE_(IQuickTimeExportSettings, IUnknown) {
  BEGIN_INTERFACE
  ANIMUX_IUNKNOWN_METHODS
  STDMETHOD(SetQuality)(THIS_ LONG percent) PURE;
  STDMETHOD(GetQuality)(THIS_ BYTE *percent) PURE;
  STDMETHOD(SetVideoDataRate)(THIS_ LONG bitsPerSecond) PURE;
  STDMETHOD(GetVideoDataRate)(THIS_ LONG *bitsPerSecond) PURE;
  STDMETHOD(SetAudioDataRate)(THIS_ LONG bitsPerSecond) PURE;
  STDMETHOD(GetAudioDataRate)(THIS_ LONG *bitsPerSecond) PURE;
  END_INTERFACE
};
#undef INTERFACE

/* The file the next export writes, given open rather than named, so that
 * the filter never opens, deletes or replaces anything by name: a handle
 * with GENERIC_READ and GENERIC_WRITE access to a disk file. The filter
 * keeps a duplicate of it (the caller closes its own when it likes); the
 * export that starts next (Stop to Pause) empties the file, writes it from
 * the start and flushes it, and the filter lets go of the duplicate once
 * that export has ended, by the time Stop returns. An export that gets no
 * video frame leaves the file empty. A later export writes the file named
 * through IFileSinkFilter unless given a file again; SetOutputFile(NULL),
 * or a SetFileName, takes back a file not yet used. E_INVALIDARG for a
 * handle to no disk file or one that cannot be duplicated. */
#define INTERFACE IQuickTimeExportOutputFile
DECLARE_INTERFACE_(IQuickTimeExportOutputFile, IUnknown) {
  BEGIN_INTERFACE
  ANIMUX_IUNKNOWN_METHODS
  STDMETHOD(SetOutputFile)(THIS_ HANDLE file) PURE;
  END_INTERFACE
};
#undef INTERFACE

/* On Video In. The codec type is kept and returned; the FLC export does not
 * use it. Quality and data rate are the export's video settings. */
#define INTERFACE IVideoCodecSettings
DECLARE_INTERFACE_(IVideoCodecSettings, IUnknown) {
  BEGIN_INTERFACE
  ANIMUX_IUNKNOWN_METHODS
  STDMETHOD(SetCodec)(THIS_ LONG type) PURE;
  STDMETHOD(SetQuality)(THIS_ LONG percent) PURE;
  STDMETHOD(GetCodec)(THIS_ LONG *type) PURE;
  STDMETHOD(GetQuality)(THIS_ BYTE *percent) PURE;
  STDMETHOD(SetDataRate)(THIS_ LONG bitsPerSecond) PURE;
  STDMETHOD(GetDataRate)(THIS_ LONG *bitsPerSecond) PURE;
  END_INTERFACE
};
#undef INTERFACE

/* On Audio In. The codec type is the sound compression type the exporter is
 * told; audio has no quality setting (SetQuality is accepted and ignored,
 * GetQuality gives 0). */
#define INTERFACE IAudioCodecSettings
DECLARE_INTERFACE_(IAudioCodecSettings, IUnknown) {
  BEGIN_INTERFACE
  ANIMUX_IUNKNOWN_METHODS
  STDMETHOD(SetCodec)(THIS_ LONG type) PURE;
  STDMETHOD(SetQuality)(THIS_ LONG percent) PURE;
  STDMETHOD(GetCodec)(THIS_ LONG *type) PURE;
  STDMETHOD(GetQuality)(THIS_ BYTE *percent) PURE;
  END_INTERFACE
};
#undef INTERFACE
