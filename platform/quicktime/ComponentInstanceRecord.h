// The object behind a ComponentInstance: each kind of component derives
// from it. Instances live in the component registry (ComponentRegistry.h).
#pragma once

struct ComponentInstanceRecord {
  virtual ~ComponentInstanceRecord() = default;
};
