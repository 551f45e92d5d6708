/*
 * Gives AM_MEDIA_TYPE value semantics: a CMediaType owns its format block, allocated with
 * CoTaskMemAlloc, and a reference on pUnk. Constructors and assignments go through Set, which
 * builds on the static Copy and Free. CreateCopy and Delete do the same for structures that are
 * themselves allocated for a COM caller.
 */
#include "platform/dshow/base/MediaType.h"

#include <cstring>

namespace {

// Overwrites the pointers without freeing them, so what they own must be released first.
void ClearFields(AM_MEDIA_TYPE &type) {
  std::memset(&type, 0, sizeof(type));
  type.bFixedSizeSamples = TRUE;
  type.lSampleSize = 1;
}

}  // namespace

CMediaType::CMediaType() : AM_MEDIA_TYPE() { ClearFields(*this); }

CMediaType::CMediaType(const AM_MEDIA_TYPE &other) : AM_MEDIA_TYPE() {
  // Set frees the old contents, so the fields must be valid before it runs.
  ClearFields(*this);
  Set(other);
}

CMediaType::CMediaType(const CMediaType &other) : CMediaType(static_cast<const AM_MEDIA_TYPE &>(other)) {}

CMediaType &CMediaType::operator=(const AM_MEDIA_TYPE &other) {
  Set(other);
  return *this;
}

CMediaType &CMediaType::operator=(const CMediaType &other) {
  return *this = static_cast<const AM_MEDIA_TYPE &>(other);
}

CMediaType::~CMediaType() { Free(*this); }

bool CMediaType::operator==(const CMediaType &other) const {
  // The sample size and the flags take no part in the comparison.
  return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
         cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE &other) {
  if (&other == this) return S_OK;
  AM_MEDIA_TYPE copy;
  // Copied before the old contents are freed, so other may point into this object's own format
  // block. If the copy fails, the object ends up with the default type, not its previous one.
  HRESULT hr = Copy(copy, other);
  Free(*this);
  if (FAILED(hr)) {
    ClearFields(*this);
    return hr;
  }
  // Moves ownership: copy is a plain structure without a destructor, so the block and the
  // reference are not released twice.
  static_cast<AM_MEDIA_TYPE &>(*this) = copy;
  return S_OK;
}

void CMediaType::Reset() {
  Free(*this);
  ClearFields(*this);
}

bool CMediaType::IsPartiallySpecified() const { return majortype == GUID_NULL || subtype == GUID_NULL; }

// GUID_NULL in partial matches anything. A partial type with just a major type accepts candidates
// of that major type whatever their subtype and format; the format block is compared only when
// partial names a format type.
bool CMediaType::MatchesPartial(const CMediaType &partial) const {
  if (partial.majortype != GUID_NULL && partial.majortype != majortype) return false;
  if (partial.subtype != GUID_NULL && partial.subtype != subtype) return false;
  if (partial.formattype != GUID_NULL) {
    if (partial.formattype != formattype) return false;
    if (partial.cbFormat != cbFormat) return false;
    if (cbFormat && std::memcmp(partial.pbFormat, pbFormat, cbFormat) != 0) return false;
  }
  return true;
}

bool CMediaType::SetFormat(const BYTE *format, ULONG length) {
  BYTE *block = AllocFormatBuffer(length);
  // A null block is a failure only for a nonzero length; length 0 simply drops the format.
  if (!block && length) return false;
  if (length) std::memcpy(block, format, length);
  return true;
}

BYTE *CMediaType::AllocFormatBuffer(ULONG length) {
  BYTE *block = nullptr;
  if (length) {
    // The new block is allocated before the old one is freed, so a failure leaves the current
    // format untouched.
    block = static_cast<BYTE *>(CoTaskMemAlloc(length));
    if (!block) return nullptr;
    std::memset(block, 0, length);
  }
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = block;
  cbFormat = length;
  return block;
}

HRESULT CMediaType::Copy(AM_MEDIA_TYPE &dst, const AM_MEDIA_TYPE &src) {
  // dst is treated as uninitialized: whatever it owned before is not freed. The plain assignment
  // shares the source's pointers until the lines below replace the block and add a reference.
  dst = src;
  if (src.cbFormat && src.pbFormat) {
    dst.pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(src.cbFormat));
    if (!dst.pbFormat) {
      ClearFields(dst);
      return E_OUTOFMEMORY;
    }
    std::memcpy(dst.pbFormat, src.pbFormat, src.cbFormat);
  } else {
    // A size without a block, or a block without a size, is copied as no format.
    dst.pbFormat = nullptr;
    dst.cbFormat = 0;
  }
  if (dst.pUnk) dst.pUnk->AddRef();
  return S_OK;
}

// Clears the pointers after releasing them, so a second call does nothing. The other fields keep
// their values.
void CMediaType::Free(AM_MEDIA_TYPE &type) {
  if (type.pbFormat) CoTaskMemFree(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk) type.pUnk->Release();
  type.pUnk = nullptr;
}

AM_MEDIA_TYPE *CMediaType::CreateCopy(const AM_MEDIA_TYPE &src) {
  auto *type = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!type) return nullptr;
  if (FAILED(Copy(*type, src))) {
    // A failed Copy leaves nothing owned in the structure, so just its own memory is freed.
    CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

// The counterpart of CreateCopy, also used for types received from an enumerator; the structure
// itself must come from CoTaskMemAlloc.
void CMediaType::Delete(AM_MEDIA_TYPE *type) {
  if (!type) return;
  Free(*type);
  CoTaskMemFree(type);
}
