// The module's entry point and its four exports, all answered by the base
// classes from the catalogue.
#include "platform/dshow/base/ClassFactory.h"
#include "platform/dshow/base/FactoryTemplate.h"
#include "platform/dshow/base/FilterRegistration.h"
#include "platform/dshow/base/ModuleInstance.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetModuleInstance(instance);
    CFactoryTemplate::InitAll(TRUE);
  } else if (reason == DLL_PROCESS_DETACH) {
    CFactoryTemplate::InitAll(FALSE);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID *out) {
  return CClassFactory::GetClassObject(clsid, iid, out);
}

STDAPI DllCanUnloadNow() { return CClassFactory::CanUnloadNow(); }

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
