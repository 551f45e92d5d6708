// The QuickTime operations the export sink relies on: types, structures and
// calls, with our own implementation behind them (components, handles, file
// specifications and aliases, the standard compressors' defaults and the FLC
// movie exporter). Every call may be made from any thread; an export runs on
// the thread that calls MovieExportFromProceduresToDataRef.
//
// Layouts hold on Linux x86-64 and on 32- and 64-bit Windows: the platform's
// 32-bit `long` is int32_t here, and the structures QuickTime shares with its
// clients are packed as it expects (checked below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Basic types ----------------------------------------------------------

typedef int16_t OSErr;
typedef uint32_t OSType;
typedef int32_t ComponentResult;
typedef int32_t Fixed;  // 16.16
typedef int32_t TimeScale;
typedef int32_t TimeValue;
typedef uint32_t CodecQ;  // 0 (lowest) to 1023 (lossless)
typedef uint8_t Boolean;
typedef char *Ptr;
typedef char **Handle;
typedef Handle AliasHandle;
typedef Handle SampleDescriptionHandle;

typedef struct ComponentRecord *Component;
typedef struct ComponentInstanceRecord *ComponentInstance;

// 'abcd': the first character in the most significant byte.
constexpr OSType FourCC(const char (&s)[5]) {
  return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) |
         (OSType(uint8_t(s[2])) << 8) | OSType(uint8_t(s[3]));
}

// ---- Result codes -----------------------------------------------------------

enum : OSErr {
  noErr = 0,
  dskFulErr = -34,         // the disk is full
  ioErr = -36,             // any other read or write failure
  eofErr = -39,            // a data source has no more data
  fnfErr = -43,            // file or directory not found
  opWrErr = -49,           // the file is open for writing elsewhere
  paramErr = -50,          // bad argument, unknown property, unusable data
  wrPermErr = -61,         // no permission to write the file
  memFullErr = -108,       // out of memory
  fsDataTooBigErr = -1310  // the file reached the FLC format's limits (65535
                           // frames, 4 GiB)
};

// ---- Component types, flags and property codes ------------------------------

constexpr OSType kMovieExportComponentType = FourCC("spit");
constexpr OSType kFlcFileType = FourCC("FLC ");
constexpr OSType kStandardCompressionType = FourCC("scdi");
constexpr OSType kStandardImageCompressionSubType = FourCC("imag");
constexpr OSType kStandardSoundCompressionSubType = FourCC("soun");
constexpr OSType kVideoMediaType = FourCC("vide");
constexpr OSType kSoundMediaType = FourCC("soun");
constexpr OSType kAliasDataRefType = FourCC("alis");
// A file the caller has open (NewOpenFileDataRef): the export writes it
// through that stream and never opens a file by name.
constexpr OSType kOpenFileDataRefType = FourCC("ofil");
constexpr uint32_t kCanMovieExportFromProcedures = 0x8000;

// Property types a movie exporter asks a data source about.
constexpr OSType kExportPropertyWidth = FourCC("wdth");      // Fixed
constexpr OSType kExportPropertyHeight = FourCC("hegt");     // Fixed
constexpr OSType kExportPropertyTimeScale = FourCC("tmsc");  // TimeScale
constexpr OSType kSpatialSettingsType = FourCC("sptl");      // SCSpatialSettings
constexpr OSType kTemporalSettingsType = FourCC("tprl");     // SCTemporalSettings
constexpr OSType kDataRateSettingsType = FourCC("drat");     // SCDataRateSettings
constexpr OSType kSoundCompressionType = FourCC("ssct");     // OSType
constexpr OSType kSoundChannelCount = FourCC("sscc");        // int16_t
constexpr OSType kSoundSampleSize = FourCC("ssss");          // int16_t
constexpr OSType kSoundSampleRate = FourCC("ssrt");          // uint32_t 16.16
constexpr OSType kSoundInputSampleRate = FourCC("ssir");     // uint32_t 16.16

constexpr CodecQ kCodecNormalQuality = 512;
constexpr CodecQ kCodecMaxQuality = 1023;

// ---- Structures ---------------------------------------------------------------

struct ComponentDescription {
  OSType componentType;          // 0 matches any type
  OSType componentSubType;       // 0 matches any subtype
  OSType componentManufacturer;  // 0 matches any manufacturer
  uint32_t componentFlags;       // compared under componentFlagsMask
  uint32_t componentFlagsMask;
};

// A file: volume 0 and directory 0 with the whole path as the name.
struct FSSpec {
  int16_t vRefNum;
  int32_t parID;
  unsigned char name[256];  // length byte, then the characters
};

struct MovieExportGetDataParams {
  int32_t recordSize;
  int32_t trackID;
  TimeScale sourceTimeScale;
  TimeValue requestedTime;
  TimeValue actualTime;
  Ptr dataPtr;
  int32_t dataSize;
  SampleDescriptionHandle desc;
  OSType descType;
  int32_t descSeed;
  int32_t requestedSampleCount;
  int32_t actualSampleCount;
  TimeValue durationPerSample;
  int32_t sampleFlags;
};

typedef OSErr (*MovieExportGetPropertyProc)(void *refCon, int32_t trackID, OSType propertyType,
                                            void *value);
typedef OSErr (*MovieExportGetDataProc)(void *refCon, MovieExportGetDataParams *params);

#pragma pack(push, 2)

struct SCSpatialSettings {
  OSType codecType;
  uint32_t codec;  // opaque codec id
  int16_t depth;
  CodecQ spatialQuality;
};

struct SCTemporalSettings {
  CodecQ temporalQuality;
  Fixed frameRate;
  int32_t keyFrameRate;
};

struct SCDataRateSettings {
  int32_t dataRate;  // bytes per second
  int32_t frameDuration;  // milliseconds
  CodecQ minSpatialQuality;
  CodecQ minTemporalQuality;
};

struct ImageDescription {
  int32_t idSize;
  OSType cType;
  int32_t resvd1;
  int16_t resvd2;
  int16_t dataRefIndex;
  int16_t version;
  int16_t revisionLevel;
  int32_t vendor;
  CodecQ temporalQuality;
  CodecQ spatialQuality;
  int16_t width;
  int16_t height;
  Fixed hRes;
  Fixed vRes;
  int32_t dataSize;
  int16_t frameCount;
  unsigned char name[32];
  int16_t depth;
  int16_t clutID;
};

struct SoundDescription {
  int32_t descSize;
  OSType dataFormat;
  int32_t resvd1;
  int16_t resvd2;
  int16_t dataRefIndex;
  int16_t version;
  int16_t revlevel;
  int32_t vendor;
  int16_t numChannels;
  int16_t sampleSize;
  int16_t compressionID;
  int16_t packetSize;
  uint32_t sampleRate;  // unsigned 16.16
};

#pragma pack(pop)

static_assert(sizeof(FSSpec) == 264, "FSSpec layout");
static_assert(offsetof(SCSpatialSettings, spatialQuality) == 10, "SCSpatialSettings layout");
static_assert(sizeof(SCSpatialSettings) == 14, "SCSpatialSettings layout");
static_assert(offsetof(SCTemporalSettings, frameRate) == 4, "SCTemporalSettings layout");
static_assert(sizeof(SCTemporalSettings) == 12, "SCTemporalSettings layout");
static_assert(offsetof(SCDataRateSettings, minTemporalQuality) == 12, "SCDataRateSettings layout");
static_assert(sizeof(SCDataRateSettings) == 16, "SCDataRateSettings layout");
static_assert(sizeof(ImageDescription) == 86, "ImageDescription layout");
static_assert(offsetof(ImageDescription, spatialQuality) == 28, "ImageDescription layout");
static_assert(offsetof(ImageDescription, width) == 32, "ImageDescription layout");
static_assert(offsetof(ImageDescription, hRes) == 36, "ImageDescription layout");
static_assert(offsetof(ImageDescription, dataSize) == 44, "ImageDescription layout");
static_assert(offsetof(ImageDescription, frameCount) == 48, "ImageDescription layout");
static_assert(offsetof(ImageDescription, depth) == 82, "ImageDescription layout");
static_assert(offsetof(ImageDescription, clutID) == 84, "ImageDescription layout");
static_assert(sizeof(SoundDescription) == 36, "SoundDescription layout");
static_assert(offsetof(SoundDescription, numChannels) == 24, "SoundDescription layout");
static_assert(offsetof(SoundDescription, sampleSize) == 26, "SoundDescription layout");
static_assert(offsetof(SoundDescription, sampleRate) == 32, "SoundDescription layout");

// ---- File specifications and aliases ------------------------------------------

// Fills `spec` with the volume, directory and length-prefixed name (copied as
// given). Returns noErr when the file exists, fnfErr when it does not (the
// spec is filled either way), paramErr for a null argument, an empty name or
// a volume or directory other than 0.
OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, const unsigned char *pascalName, FSSpec *spec);

// A new alias handle for `target` (the caller disposes of it). paramErr for a
// null argument, memFullErr when out of memory (`*alias` is then null).
OSErr QTNewAlias(const FSSpec *target, AliasHandle *alias, Boolean minimal);

// A new data reference of kOpenFileDataRefType for `file`, an empty file open
// for writing and seeking, which stays the caller's: the export writes it
// from its start and flushes it, but does not close it. paramErr for a null
// argument, memFullErr when out of memory (`*dataRef` is then null).
OSErr NewOpenFileDataRef(std::FILE *file, Handle *dataRef);

// ---- Handles --------------------------------------------------------------------

// A relocatable block of `size` zero bytes; null when size is negative or
// memory is short. The block never moves, so locking is bookkeeping only.
Handle NewHandleClear(int32_t size);
void HLock(Handle h);
void HUnlock(Handle h);
void DisposeHandle(Handle h);  // null is ignored
int32_t GetHandleSize(Handle h);  // 0 for null

// ---- Components -------------------------------------------------------------------

// The next registered component after `previous` (null: from the first) that
// matches `looking`; null when there is none.
Component FindNextComponent(Component previous, const ComponentDescription *looking);

// A new instance of the component; null for a null or unknown component.
ComponentInstance OpenComponent(Component component);

// The first component of that type and subtype, opened; null when none.
ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType);

// noErr, or paramErr for a null or unknown (already closed) instance. An
// exporter closed while an export runs on another thread is released when
// that export returns.
OSErr CloseComponent(ComponentInstance instance);

// ---- Standard compression -----------------------------------------------------------

// The standard compressor's current settings of `infoType` written to `info`
// (image compressor: 'sptl', 'tprl', 'drat'; sound compressor: 'ssct',
// 'sscc', 'ssss', 'ssrt'). paramErr, with nothing written, for any other
// type, a null argument or an instance that is not a standard compressor.
ComponentResult SCGetInfo(ComponentInstance compressor, OSType infoType, void *info);

// ---- Movie export from procedures -----------------------------------------------------

// Registers a data source with the exporter for its next export: trackType
// 'vide' (at most one) or 'soun', times in `scale` units. `*trackID` (when
// not null) receives the track's number, from 1. paramErr for an instance
// that is not a movie exporter, another track type, a second video source, a
// scale not above 0 or a null procedure.
ComponentResult MovieExportAddDataSource(ComponentInstance exporter, OSType trackType,
                                         TimeScale scale, int32_t *trackID,
                                         MovieExportGetPropertyProc getProperty,
                                         MovieExportGetDataProc getData, void *refCon);

// Runs the whole export on the calling thread into the file that `dataRef`
// names (an alias handle, dataRefType 'alis') or holds open (dataRefType
// kOpenFileDataRefType). The sources' property
// procedures are asked first; then their data procedures, the source whose
// next time is earliest first, until every source has answered eofErr (or any
// other error: that source has ended). A source that has ended is not asked
// again. Once an export has run, its sources are forgotten (the next export
// needs new ones); a call refused for its arguments keeps them.
//
// Video frames are top-down 32-bit BGRA ('BGRA', depth 32, rows of
// dataSize / height bytes); audio is pulled and dropped (FLC has no sound).
//
// Returns noErr, or the first failure: paramErr for bad arguments (nothing is
// pulled then) or a frame that cannot be used (it is skipped), eofErr when
// the sources ended without a single frame (no file is written), memFullErr,
// the file error that stopped the writing (fnfErr for a missing directory,
// wrPermErr, dskFulErr, ioErr), or fsDataTooBigErr when the file reached the
// format's limits. Either of the last two ends the export at once, with
// data still queued and nothing more pulled: a file that reached the limits
// is finished with what fit; after a file error it is closed with what was
// written, marked unfinished in its header.
ComponentResult MovieExportFromProceduresToDataRef(ComponentInstance exporter, Handle dataRef,
                                                   OSType dataRefType);
