/*
 * Test helpers for the export filter. A fixture puts the filter in a graph and connects scripted
 * sources to its named pins; the filter's engine notes each call it overrides under a mutex and
 * then passes it on to the real engine, so a test can compare what arrived with what was written.
 * The remaining functions build audio types, look at finished files and give each test a directory
 * that is deleted with its fixture.
 */
#include "tests/windows/export/ExportTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

CMediaType AudioType(WORD formatTag, DWORD sampleRate, WORD channels, WORD bitsPerSample) {
  CMediaType type;
  type.SetType(MEDIATYPE_Audio);
  type.SetSubtype(formatTag == WAVE_FORMAT_IEEE_FLOAT ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM);
  type.SetFormatType(FORMAT_WaveFormatEx);
  auto *wave = reinterpret_cast<WAVEFORMATEX *>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wave->wFormatTag = formatTag;
  wave->nChannels = channels;
  wave->nSamplesPerSec = sampleRate;
  wave->wBitsPerSample = bitsPerSample;
  // Depends on the channel and bit fields above, and the byte rate below depends on it: 2 channels
  // of 16 bits give 2 * 16 / 8 = 4 bytes a frame, so 44100 Hz gives 176400 bytes a second.
  wave->nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
  wave->nAvgBytesPerSec = sampleRate * wave->nBlockAlign;
  type.lSampleSize = wave->nBlockAlign;
  return type;
}

bool CRecordingEngine::Open() {
  {
    // The inner block ends the lock before the base call, so a slow Open does not hold up the
    // getters. The count comes first and therefore includes attempts that fail.
    std::lock_guard<std::mutex> hold(mutex_);
    ++opens_;
  }
  return CQuickTimeExport2::Open();
}

void CRecordingEngine::SetVideoFormat(uint16_t width, uint16_t height, bool topDown, double frameRate,
                                      VideoFormatCode formatCode) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    lastVideoFormat_ = {width, height, topDown, frameRate, formatCode};
  }
  CQuickTimeExport2::SetVideoFormat(width, height, topDown, frameRate, formatCode);
}

bool CRecordingEngine::DeliverVideo(const void *data, uint32_t length, double startSeconds, double stopSeconds) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Noted before the engine answers, so a sample it rejects is listed too. Only the times and
    // the length are kept, never the data pointer.
    videoSamples_.push_back({startSeconds, stopSeconds, length});
  }
  return CQuickTimeExport2::DeliverVideo(data, length, startSeconds, stopSeconds);
}

int CRecordingEngine::Opens() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return opens_;
}

AppliedVideoFormat CRecordingEngine::LastVideoFormat() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return lastVideoFormat_;
}

std::vector<DeliveredSample> CRecordingEngine::VideoSamples() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return videoSamples_;
}

// The returned pointer is borrowed: the reference stays in `out`, and the caller needs no Release.
// The HRESULT is dropped, so callers judge by the pointer.
IPin *FindPin(IBaseFilter *filter, const wchar_t *name, ComPtr<IPin> *out) {
  filter->FindPin(name, out->Out());
  return out->Get();
}

CTempDirectory::CTempDirectory() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  static LONG counter = 0;
  wchar_t name[64];
  // The process id separates test programs running at once, the counter the directories within
  // one: process 1234 starts with animux-export-1234-1.
  std::swprintf(name, 64, L"animux-export-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
  // GetTempPathW ends its path with a backslash, so none is added.
  path_ = std::wstring(base) + name;
  CreateDirectoryW(path_.c_str(), nullptr);
}

CTempDirectory::~CTempDirectory() {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // The attribute test also passes over the "." and ".." entries that the pattern matches.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW(Wide(found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    // An open search handle would keep the directory from being removed below.
    FindClose(search);
  }
  RemoveDirectoryW(path_.c_str());
}

std::string CTempDirectory::Narrow(const wchar_t *name) const {
  std::wstring wide = Wide(name);
  char narrow[MAX_PATH * 2] = {};
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
  return narrow;
}

// True for a directory as well as for a file.
bool FileExists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string FileBytes(const std::wstring &path) {
  std::string bytes;
  FILE *file = _wfopen(path.c_str(), L"rb");
  if (!file) return bytes;
  char chunk[4096];
  while (size_t got = std::fread(chunk, 1, sizeof chunk, file)) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

FlcHeader ReadFlcHeader(const std::wstring &path) {
  FlcHeader header;
  FILE *file = _wfopen(path.c_str(), L"rb");
  if (!file) return header;
  uint8_t bytes[128] = {};
  const bool whole = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
  std::fclose(file);
  // Little-endian: the bytes 12 AF read as 0x12 | 0xAF00 = 0xAF12.
  auto u16 = [&](int at) { return bytes[at] | bytes[at + 1] << 8; };
  // A file shorter than 128 bytes still fills the fields below, from the zeroed buffer, so check
  // `valid` first.
  header.valid = whole && u16(4) == 0xAF12;
  header.frames = u16(6);
  header.width = u16(8);
  header.height = u16(10);
  header.speedMs = static_cast<uint32_t>(u16(16) | u16(18) << 16);
  return header;
}

void ExportFilterTest::SetUp() {
  ASSERT_TRUE(graph_.Valid());
  filter_ = new CObservedExportFilter();
  Hold(filter_, &base_);
  ASSERT_EQ(graph_.Add(base_.Get(), L"Export"), S_OK);
}

CScriptedSource *ExportFilterTest::ConnectSource(const CMediaType &type, LONG bufferBytes,
                                                 REFERENCE_TIME duration, const wchar_t *pin) {
  auto *source = new CScriptedSource(type, bufferBytes, duration);
  // Each ComPtr has its own allocation, so its address stays put when the vector grows.
  sources_.push_back(std::make_unique<ComPtr<IBaseFilter>>());
  Hold(source, sources_.back().get());
  const std::wstring name = L"Source " + std::to_wstring(sources_.size());
  EXPECT_EQ(graph_.Add(source, name.c_str()), S_OK);
  const HRESULT hr = graph_.Connect(source->OutputPin(), Pin(pin), &type);
  EXPECT_EQ(hr, S_OK) << "connecting a source";
  return SUCCEEDED(hr) ? source : nullptr;
}

IPin *ExportFilterTest::Pin(const wchar_t *name) {
  // A pin lives as long as its filter, which the fixture holds.
  ComPtr<IPin> pin;
  return FindPin(base_.Get(), name, &pin);
}
