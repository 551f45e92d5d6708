// Helpers of the QuickTime tests and the export driver: opening the FLC
// exporter the way the engine does, exporting to a path, and video sample
// descriptions.
#pragma once

#include <cstring>
#include <string>

#include "platform/quicktime/QuickTime.h"

inline ComponentInstance OpenFlcExporter() {
  ComponentDescription looking{kMovieExportComponentType, kFlcFileType, 0,
                               kCanMovieExportFromProcedures, kCanMovieExportFromProcedures};
  Component exporter = FindNextComponent(nullptr, &looking);
  return exporter ? OpenComponent(exporter) : nullptr;
}

inline FSSpec SpecOf(const std::string &path) {
  unsigned char name[256] = {};
  name[0] = uint8_t(path.size() < 255 ? path.size() : 255);
  std::memcpy(name + 1, path.data(), name[0]);
  FSSpec spec;
  FSMakeFSSpec(0, 0, name, &spec);
  return spec;
}

// The export through an alias of the file, as the engine makes it.
inline ComponentResult ExportToPath(ComponentInstance exporter, const std::string &path) {
  FSSpec spec = SpecOf(path);
  AliasHandle alias = nullptr;
  if (QTNewAlias(&spec, &alias, true) != noErr) return memFullErr;
  ComponentResult result = MovieExportFromProceduresToDataRef(exporter, alias, kAliasDataRefType);
  DisposeHandle(alias);
  return result;
}

// A top-down BGRA description as the video source writes it.
inline SampleDescriptionHandle NewBgraDescription(int width, int height) {
  Handle handle = NewHandleClear(int32_t(sizeof(ImageDescription)));
  ImageDescription description{};
  description.idSize = int32_t(sizeof(ImageDescription));
  description.cType = FourCC("BGRA");
  description.spatialQuality = kCodecNormalQuality;
  description.width = int16_t(width);
  description.height = int16_t(height);
  description.hRes = description.vRes = 72 << 16;
  description.dataSize = width * height * 4;
  description.frameCount = 1;
  description.depth = 32;
  description.clutID = -1;
  std::memcpy(*handle, &description, sizeof description);
  return handle;
}
