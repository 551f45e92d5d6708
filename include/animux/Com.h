/* How the animux headers declare their GUIDs and interfaces, for C and C++.
 * Each GUID is a constant of its own in every translation unit that
 * includes them, so that no host needs INITGUID or a library to link. */
#pragma once

#include <unknwn.h>

#if defined(__cplusplus) && (__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#define ANIMUX_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#else
#define ANIMUX_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  static const GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#endif

/* The IUnknown methods at the head of an interface's vtable: C spells them
 * out, C++ inherits them. Used inside DECLARE_INTERFACE_, with INTERFACE
 * defined. */
#ifdef __cplusplus
#define ANIMUX_IUNKNOWN_METHODS
#else
#define ANIMUX_IUNKNOWN_METHODS                                    \
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void **object) PURE; \
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;                             \
  STDMETHOD_(ULONG, Release)(THIS) PURE;
#endif
