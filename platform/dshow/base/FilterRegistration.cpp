/*
 * Registers or unregisters the module's factory table. AMovieDllRegisterServer2 fetches the module
 * path, starts COM and runs RegisterAll or UnregisterAll, which combine the registry helpers with
 * RegisterWithFilterMapper. Registry errors are converted to HRESULTs, so both kinds of step
 * report failure the same way.
 */
#include "platform/dshow/base/FilterRegistration.h"

#include <cwchar>

#include "platform/dshow/base/FactoryTemplate.h"
#include "platform/dshow/base/FilterMapperRegistration.h"
#include "platform/dshow/base/ModuleInstance.h"

namespace {

const HRESULT kFileNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

HRESULT FromRegistry(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

// "CLSID\{...}" under HKEY_CLASSES_ROOT.
void ClassKeyName(const CLSID &clsid, WCHAR (&name)[64]) {
  // A GUID in braces has 38 characters, so 39 with the terminator fit here; with the 6 of the
  // prefix the key name needs 45 of its 64.
  WCHAR text[40] = {};
  StringFromGUID2(clsid, text, 40);
  std::swprintf(name, 64, L"CLSID\\%ls", text);
}

HRESULT SetStringValue(HKEY key, const WCHAR *valueName, const WCHAR *value) {
  // The size of a REG_SZ value is in bytes and includes the terminator: "Both" gives 5 WCHARs, 10
  // bytes.
  DWORD bytes = static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(WCHAR));
  return FromRegistry(RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(value), bytes));
}

HRESULT WriteServerKeys(const CFactoryTemplate &entry, const WCHAR *modulePath) {
  WCHAR name[64];
  ClassKeyName(*entry.clsid, name);
  HKEY classKey = nullptr;
  HRESULT hr = FromRegistry(RegCreateKeyExW(HKEY_CLASSES_ROOT, name, 0, nullptr, 0, KEY_WRITE, nullptr,
                                            &classKey, nullptr));
  if (FAILED(hr)) return hr;
  hr = SetStringValue(classKey, nullptr, entry.name);
  // Stays null if an earlier step fails, which is why closing it below is conditional while
  // classKey is closed unconditionally.
  HKEY serverKey = nullptr;
  if (SUCCEEDED(hr)) {
    hr = FromRegistry(RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr,
                                      &serverKey, nullptr));
  }
  if (SUCCEEDED(hr)) hr = SetStringValue(serverKey, nullptr, modulePath);
  if (SUCCEEDED(hr)) hr = SetStringValue(serverKey, L"ThreadingModel", L"Both");
  if (serverKey) RegCloseKey(serverKey);
  RegCloseKey(classKey);
  return hr;
}

HRESULT DeleteServerKeys(const CFactoryTemplate &entry) {
  WCHAR name[64];
  ClassKeyName(*entry.clsid, name);
  HRESULT hr = FromRegistry(RegDeleteTreeW(HKEY_CLASSES_ROOT, name));
  return hr == kFileNotFound ? S_OK : hr;
}

// Entries completed before a failure stay registered. An entry without setup data gets its COM
// keys but no filter mapper registration.
HRESULT RegisterAll(const WCHAR *modulePath) {
  for (int i = 0; i < g_cTemplates; ++i) {
    const CFactoryTemplate &entry = g_Templates[i];
    HRESULT hr = WriteServerKeys(entry, modulePath);
    if (SUCCEEDED(hr) && entry.setup) hr = RegisterWithFilterMapper(*entry.setup, true);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT UnregisterAll() {
  // The mapper pass finishes before a key is deleted, so a failure in it leaves the COM keys of
  // the whole table in place.
  for (int i = 0; i < g_cTemplates; ++i) {
    if (!g_Templates[i].setup) continue;
    HRESULT hr = RegisterWithFilterMapper(*g_Templates[i].setup, false);
    if (FAILED(hr)) return hr;
  }
  for (int i = 0; i < g_cTemplates; ++i) {
    HRESULT hr = DeleteServerKeys(g_Templates[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

STDAPI AMovieDllRegisterServer2(BOOL doRegister) {
  WCHAR modulePath[MAX_PATH] = {};
  if (doRegister) {
    DWORD length = GetModuleFileNameW(GetModuleInstance(), modulePath, MAX_PATH);
    // A path that does not fit is reported by a length of MAX_PATH, not by 0. If no error code was
    // set, the insufficient buffer error stands in, so a failure is returned either way.
    if (length == 0 || length >= MAX_PATH) {
      DWORD error = GetLastError();
      return HRESULT_FROM_WIN32(error ? error : ERROR_INSUFFICIENT_BUFFER);
    }
  }
  // regsvr32 calls us without COM.
  HRESULT com = CoInitialize(nullptr);
  HRESULT hr = doRegister ? RegisterAll(modulePath) : UnregisterAll();
  // Balances a successful CoInitialize, S_FALSE included. It fails when the thread already uses
  // another threading model; COM is then available anyway and must not be uninitialized here.
  if (SUCCEEDED(com)) CoUninitialize();
  return hr;
}
