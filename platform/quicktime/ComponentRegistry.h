// The live component instances, so that every call can check the instance
// it is given and closing one while another thread uses it stays safe.
#pragma once

#include <memory>

#include "platform/quicktime/ComponentInstanceRecord.h"
#include "platform/quicktime/QuickTime.h"

// The instance behind `instance` if it is open and of kind T, else null. The
// caller's reference keeps it alive even if it is closed meanwhile.
std::shared_ptr<ComponentInstanceRecord> AcquireComponentInstance(ComponentInstance instance);

template <class T>
std::shared_ptr<T> AcquireComponent(ComponentInstance instance) {
  return std::dynamic_pointer_cast<T>(AcquireComponentInstance(instance));
}
