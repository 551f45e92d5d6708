// The registered components and the open instances.
#include "platform/quicktime/ComponentRegistry.h"

#include <iterator>
#include <utility>
#include <map>
#include <mutex>
#include <new>

#include "platform/quicktime/FlcMovieExporter.h"
#include "platform/quicktime/StandardCompressor.h"

// A Component handle is the address of one of these records. The type stays outside the unnamed
// namespace because QuickTime.h declares it for callers.
struct ComponentRecord {
  ComponentDescription description;
  // Receives the record's subtype, which lets one function serve several records. Returns null
  // when memory is short.
  ComponentInstanceRecord *(*create)(OSType subType);
};

namespace {

constexpr OSType kManufacturer = FourCC("anmx");

ComponentInstanceRecord *CreateExporter(OSType) { return new (std::nothrow) CFlcMovieExporter; }
ComponentInstanceRecord *CreateCompressor(OSType subType) {
  return new (std::nothrow) CStandardCompressor(subType);
}

// Table order is search order: a description with zero fields finds the earliest matching record
// first. Handles point into this array, so its records must stay where they are.
ComponentRecord components[] = {
    {{kMovieExportComponentType, kFlcFileType, kManufacturer, kCanMovieExportFromProcedures, 0},
     CreateExporter},
    {{kStandardCompressionType, kStandardImageCompressionSubType, kManufacturer, 0, 0},
     CreateCompressor},
    {{kStandardCompressionType, kStandardSoundCompressionSubType, kManufacturer, 0, 0},
     CreateCompressor},
};

// Only the mask in `looking` counts; the record's own mask is ignored. With flags and mask both
// 0x8000 the exporter matches and the compressors, whose flags are 0, do not. A mask of 0 accepts
// any flags.
bool Matches(const ComponentDescription &c, const ComponentDescription &looking) {
  return (!looking.componentType || looking.componentType == c.componentType) &&
         (!looking.componentSubType || looking.componentSubType == c.componentSubType) &&
         (!looking.componentManufacturer ||
          looking.componentManufacturer == c.componentManufacturer) &&
         (c.componentFlags & looking.componentFlagsMask) ==
             (looking.componentFlags & looking.componentFlagsMask);
}

// Position of a component in the table, or the table's size for anything else.
size_t IndexOf(Component component) {
  // Compares addresses without following the pointer, so null or a stray value simply runs to the
  // end of the table.
  size_t i = 0;
  while (i < std::size(components) && &components[i] != component) ++i;
  return i;
}

// The key is the raw pointer handed out as the ComponentInstance; the value is the registry's own
// reference, dropped by CloseComponent.
struct OpenInstances {
  std::mutex mutex;
  std::map<ComponentInstanceRecord *, std::shared_ptr<ComponentInstanceRecord>> instances;
};

OpenInstances &Open() {
  // Built on first use, which C++ makes thread-safe, so calls made during static initialization
  // elsewhere also find it ready.
  static OpenInstances open;
  return open;
}

}  // namespace

Component FindNextComponent(Component previous, const ComponentDescription *looking) {
  if (!looking) return nullptr;
  size_t next = 0;
  if (previous) {
    next = IndexOf(previous);
    // An unknown `previous` ends the search instead of restarting it, which could make a caller's
    // loop endless.
    if (next == std::size(components)) return nullptr;
    ++next;
  }
  for (; next < std::size(components); ++next)
    if (Matches(components[next].description, *looking)) return &components[next];
  return nullptr;
}

ComponentInstance OpenComponent(Component component) {
  if (IndexOf(component) == std::size(components)) return nullptr;
  // Runs before the lock is taken, so component constructors never hold up other registry calls.
  ComponentInstanceRecord *record = component->create(component->description.componentSubType);
  if (!record) return nullptr;
  OpenInstances &open = Open();
  std::lock_guard<std::mutex> hold(open.mutex);
  open.instances[record] = std::shared_ptr<ComponentInstanceRecord>(record);
  return record;
}

ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType) {
  // The zeros accept any manufacturer and any flags, leaving type and subtype to decide.
  ComponentDescription looking{componentType, componentSubType, 0, 0, 0};
  Component component = FindNextComponent(nullptr, &looking);
  return component ? OpenComponent(component) : nullptr;
}

OSErr CloseComponent(ComponentInstance instance) {
  // Must be declared before `hold`: locals are destroyed in reverse order, so the mutex is
  // unlocked first and a component's destructor may then take its time or call the registry.
  std::shared_ptr<ComponentInstanceRecord> closing;  // released outside the lock
  OpenInstances &open = Open();
  std::lock_guard<std::mutex> hold(open.mutex);
  auto it = open.instances.find(instance);
  if (it == open.instances.end()) return paramErr;
  closing = std::move(it->second);
  open.instances.erase(it);
  return noErr;
}

// The reference is copied while the lock is held, so a concurrent close cannot destroy the
// instance between the lookup and the copy.
std::shared_ptr<ComponentInstanceRecord> AcquireComponentInstance(ComponentInstance instance) {
  OpenInstances &open = Open();
  std::lock_guard<std::mutex> hold(open.mutex);
  auto it = open.instances.find(instance);
  return it == open.instances.end() ? nullptr : it->second;
}
