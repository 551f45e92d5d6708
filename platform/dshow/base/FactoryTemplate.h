// One entry of the module's class-factory table: what the class factory
// creates for a CLSID and what registration writes for it. The module
// defines the table, g_Templates with g_cTemplates entries.
#pragma once

#include <new>

#include "platform/dshow/base/SetupData.h"
#include "platform/dshow/base/Unknown.h"

// Creates the object for an outer IUnknown (or null); on failure returns
// null and may store the reason in *result.
typedef CUnknown *(CALLBACK *LPFNNewCOMObject)(IUnknown *outer, HRESULT *result);
// The creation function of a class whose constructor takes the outer
// IUnknown and cannot fail but for want of memory.
template <class Object>
CUnknown *CALLBACK CreateComObject(IUnknown *outer, HRESULT *result) {
  auto *object = new (std::nothrow) Object(outer);
  if (!object && result) *result = E_OUTOFMEMORY;
  return object;
}
// Called with TRUE when the module is loaded, FALSE when it is unloaded.
typedef void(CALLBACK *LPFNInitRoutine)(BOOL loading, const CLSID *clsid);

struct CFactoryTemplate {
  const WCHAR *name;
  const CLSID *clsid;
  LPFNNewCOMObject create;
  LPFNInitRoutine init;
  const AMOVIESETUP_FILTER *setup;

  bool IsClassID(REFCLSID other) const { return *clsid == other; }

  // The table entry for clsid, or null.
  static const CFactoryTemplate *Find(REFCLSID clsid);
  // Runs every entry's init routine.
  static void InitAll(BOOL loading);
};

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;
