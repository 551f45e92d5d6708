// The standard image or sound compression component: it only holds the
// default settings that SCGetInfo reports.
#pragma once

#include "platform/quicktime/ComponentInstanceRecord.h"
#include "platform/quicktime/QuickTime.h"

class CStandardCompressor : public ComponentInstanceRecord {
 public:
  explicit CStandardCompressor(OSType componentSubType) : subType(componentSubType) {}

  ComponentResult GetInfo(OSType infoType, void *info) const;

 private:
  ComponentResult GetImageInfo(OSType infoType, void *info) const;
  ComponentResult GetSoundInfo(OSType infoType, void *info) const;

  OSType subType;
};
