#include "platform/dshow/base/SpecifyPropertyPages.h"

HRESULT STDMETHODCALLTYPE CSpecifyPropertyPages::GetPages(CAUUID *pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  pages->pElems[0] = page_;
  pages->cElems = 1;
  return S_OK;
}
