// An AM_MEDIA_TYPE that owns its format block (CoTaskMemAlloc'd, as COM
// callers expect) and its pUnk reference. Same layout as AM_MEDIA_TYPE, so a
// CMediaType * can be passed wherever an AM_MEDIA_TYPE * is asked for.
#pragma once

#include "platform/dshow/base/DirectShow.h"

class CMediaType : public AM_MEDIA_TYPE {
 public:
  // No type: GUID_NULL major type, subtype and format type.
  CMediaType();
  // A copy; on an allocation failure the copy is left without a type
  // (IsValid() false).
  CMediaType(const AM_MEDIA_TYPE &other);
  CMediaType(const CMediaType &other);
  CMediaType &operator=(const AM_MEDIA_TYPE &other);
  CMediaType &operator=(const CMediaType &other);
  ~CMediaType();

  // Every field and the format bytes alike.
  bool operator==(const CMediaType &other) const;
  bool operator!=(const CMediaType &other) const { return !(*this == other); }

  // Replaces this type with a copy of other; E_OUTOFMEMORY leaves no type.
  HRESULT Set(const AM_MEDIA_TYPE &other);
  // Back to no type, releasing the format block and pUnk.
  void Reset();

  bool IsValid() const { return majortype != GUID_NULL; }
  // A null major type or subtype means "any" in a type used as a pattern.
  bool IsPartiallySpecified() const;
  // True when every GUID that partial specifies equals ours.
  bool MatchesPartial(const CMediaType &partial) const;

  void SetType(const GUID &type) { majortype = type; }
  void SetSubtype(const GUID &subtype_) { subtype = subtype_; }
  void SetFormatType(const GUID &type) { formattype = type; }
  BYTE *Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Copies length bytes as the new format block; false when out of memory.
  bool SetFormat(const BYTE *format, ULONG length);
  // A fresh zero-filled format block of length bytes, or null.
  BYTE *AllocFormatBuffer(ULONG length);

  // The AM_MEDIA_TYPE helpers COM callers need: deep copy into dst (which
  // holds nothing), release of what a type holds, and the CoTaskMemAlloc'd
  // copies handed out by enumerators and samples.
  static HRESULT Copy(AM_MEDIA_TYPE &dst, const AM_MEDIA_TYPE &src);
  static void Free(AM_MEDIA_TYPE &type);
  static AM_MEDIA_TYPE *CreateCopy(const AM_MEDIA_TYPE &src);
  static void Delete(AM_MEDIA_TYPE *type);
};
