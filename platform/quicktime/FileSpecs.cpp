// File specifications, aliases and open-file data references. There are no
// volumes or directory ids: a specification holds volume 0, directory 0 and
// the whole path as its name, and an alias is a handle holding a copy of the
// specification; an open-file reference is a handle holding the stream.
#include <cstdio>
#include <cstring>

#include "platform/quicktime/AliasPath.h"
#include "platform/quicktime/QuickTime.h"

namespace {

std::string NameOf(const FSSpec &spec) {
  return std::string(reinterpret_cast<const char *>(spec.name + 1), spec.name[0]);
}

}  // namespace

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, const unsigned char *pascalName, FSSpec *spec) {
  if (!spec || !pascalName) return paramErr;
  spec->vRefNum = vRefNum;
  spec->parID = dirID;
  std::memset(spec->name, 0, sizeof spec->name);
  std::memcpy(spec->name, pascalName, size_t(pascalName[0]) + 1);
  if (vRefNum != 0 || dirID != 0 || pascalName[0] == 0) return paramErr;
  FILE *file = std::fopen(NameOf(*spec).c_str(), "rb");
  if (!file) return fnfErr;
  std::fclose(file);
  return noErr;
}

OSErr QTNewAlias(const FSSpec *target, AliasHandle *alias, Boolean /*minimal*/) {
  if (!alias) return paramErr;
  *alias = nullptr;
  if (!target) return paramErr;
  *alias = NewHandleClear(int32_t(sizeof(FSSpec)));
  if (!*alias) return memFullErr;
  std::memcpy(**alias, target, sizeof(FSSpec));
  return noErr;
}

bool PathFromAlias(Handle alias, std::string *path) {
  if (!alias || GetHandleSize(alias) != int32_t(sizeof(FSSpec))) return false;
  FSSpec spec;
  std::memcpy(&spec, *alias, sizeof spec);
  if (spec.vRefNum != 0 || spec.parID != 0 || spec.name[0] == 0) return false;
  *path = NameOf(spec);
  return true;
}

OSErr NewOpenFileDataRef(std::FILE *file, Handle *dataRef) {
  if (!dataRef) return paramErr;
  *dataRef = nullptr;
  if (!file) return paramErr;
  *dataRef = NewHandleClear(int32_t(sizeof file));
  if (!*dataRef) return memFullErr;
  std::memcpy(**dataRef, &file, sizeof file);
  return noErr;
}

bool FileFromDataRef(Handle dataRef, std::FILE **file) {
  if (!dataRef || GetHandleSize(dataRef) != int32_t(sizeof *file)) return false;
  std::memcpy(file, *dataRef, sizeof *file);
  return *file != nullptr;
}
