/*
 * Walks g_Templates by index up to g_cTemplates; with duplicate CLSIDs, Find returns the first
 * entry.
 */
#include "platform/dshow/base/FactoryTemplate.h"

const CFactoryTemplate *CFactoryTemplate::Find(REFCLSID clsid) {
  for (int i = 0; i < g_cTemplates; ++i) {
    if (g_Templates[i].IsClassID(clsid)) return &g_Templates[i];
  }
  return nullptr;
}

void CFactoryTemplate::InitAll(BOOL loading) {
  for (int i = 0; i < g_cTemplates; ++i) {
    if (g_Templates[i].init) g_Templates[i].init(loading, g_Templates[i].clsid);
  }
}
