#include "qtexport/QuickTimeExport2.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "qtexport/QuickTimeAudioExport2.h"
#include "qtexport/QuickTimeVideoExport2.h"
#include "support/ScopedLock.h"
#include "support/ScratchText.h"

namespace {

const VideoFormatCode kRgb32 = 107;

// Percent (its low byte) to the codec's 0..1023: 100 gives 1023, 75 gives
// 768, 50 gives 512.
CodecQ CodecQuality(int32_t percent) { return std::min<CodecQ>((static_cast<CodecQ>(percent) & 0xFF) * 1024 / 100, 1023); }

}  // namespace

CQuickTimeExport2::CQuickTimeExport2()
    : videoConnected_(true),
      audioConnected_(true),
      width_(0),
      height_(0),
      topDown_(true),
      frameRate_(0),
      formatCode_(0),
      videoDataRate_(0),
      quality_(100),
      sampleRate_(0),
      channels_(0),
      bitsPerSample_(0),
      audioDataRate_(0),
      outputType_(0),
      prefill_(false),
      exporter_(nullptr),
      closing_(false),
      fileSpec_(),
      worker_(this),
      videoCodec_(0),
      audioCodec_(0),
      exportResult_(noErr) {
  fileName_[0] = 0;
}

CQuickTimeExport2::~CQuickTimeExport2() { Close(); }

void CQuickTimeExport2::SetVideoConnected(bool connected) { videoConnected_ = connected; }

void CQuickTimeExport2::SetAudioConnected(bool connected) { audioConnected_ = connected; }

bool CQuickTimeExport2::SetFileName(const char *name) {
  const size_t length = name ? std::strlen(name) : 0;
  // The terminator needs a byte too: 259 bytes of name fit, 260 do not. A name of 256 to 259 is
  // kept here but refused by OpenExporter, whose limit is 255. Null is stored as an empty name and
  // gives true.
  if (length >= kFileNameSize) {
    fileName_[0] = 0;
    return false;
  }
  std::memcpy(fileName_, name ? name : "", length + 1);
  return true;
}

bool CQuickTimeExport2::AcceptVideoFormat(uint16_t width, uint16_t height, bool, double,
                                          VideoFormatCode formatCode) const {
  return formatCode == kRgb32 && RowBytes(formatCode, width) > 0 && height > 0;
}

bool CQuickTimeExport2::AcceptAudioFormat(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample) const {
  return sampleRate > 0 && channels > 0 && bitsPerSample > 0;
}

void CQuickTimeExport2::SetVideoFormat(uint16_t width, uint16_t height, bool topDown, double frameRate,
                                       VideoFormatCode formatCode) {
  // The format is stored even when it is unacceptable, because DeliverVideo tests these fields:
  // storing a bad one is what makes it refuse the samples that follow.
  CScopedLock hold(&videoLock_, true);
  width_ = width;
  height_ = height;
  topDown_ = topDown;
  frameRate_ = frameRate;
  formatCode_ = formatCode;
  ApplyVideoSettings();
}

void CQuickTimeExport2::SetAudioFormat(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample) {
  CScopedLock hold(&audioLock_, true);
  sampleRate_ = sampleRate;
  channels_ = channels;
  bitsPerSample_ = bitsPerSample;
  ApplyAudioSettings();
}

void CQuickTimeExport2::SetVideoDataRate(int32_t bitsPerSecond) {
  // Only stored: the source gets it from ApplyVideoSettings, at the next SetVideoFormat or when an
  // export opens. The quality, the codecs and the audio rate travel the same way.
  CScopedLock hold(&videoLock_, true);
  videoDataRate_ = bitsPerSecond;
}

int32_t CQuickTimeExport2::GetVideoDataRate() const {
  CScopedLock hold(&videoLock_, true);
  return videoDataRate_;
}

void CQuickTimeExport2::SetQuality(int32_t percent) {
  CScopedLock hold(&videoLock_, true);
  quality_ = percent;
}

uint8_t CQuickTimeExport2::GetQuality() const {
  CScopedLock hold(&videoLock_, true);
  // Matches CodecQuality, which also uses only the low byte: 300 reads back as 44 and reaches the
  // codec as 44 * 1024 / 100 = 450.
  return static_cast<uint8_t>(quality_ & 0xFF);
}

void CQuickTimeExport2::SetAudioDataRate(int32_t bitsPerSecond) {
  CScopedLock hold(&audioLock_, true);
  audioDataRate_ = bitsPerSecond;
}

int32_t CQuickTimeExport2::GetAudioDataRate() const {
  CScopedLock hold(&audioLock_, true);
  return audioDataRate_;
}

void CQuickTimeExport2::SetVideoCodec(OSType codec) {
  CScopedLock hold(&videoLock_, true);
  videoCodec_ = codec;
}

OSType CQuickTimeExport2::VideoCodec() const {
  CScopedLock hold(&videoLock_, true);
  return videoCodec_;
}

void CQuickTimeExport2::SetAudioCodec(OSType codec) {
  CScopedLock hold(&audioLock_, true);
  audioCodec_ = codec;
}

OSType CQuickTimeExport2::AudioCodec() const {
  CScopedLock hold(&audioLock_, true);
  return audioCodec_;
}

bool CQuickTimeExport2::Open() {
  CScopedLock hold(&lock_, true);
  if (closing_) return false;
  if (IsOpen()) return true;
  exportResult_.store(noErr);
  if (OpenExporter() && CreateSources() && StartWorker()) return true;
  // No worker was started: nothing to wait for.
  StopSources();
  CloseExporter();
  DeleteSources();
  return false;
}

// Claimed under the lock and finished without it, so that no lock is held
// while the worker is waited for: the worker itself may be the one closing
// (a graph torn down by the event it sent), and another closer meanwhile
// leaves the export to the first.
void CQuickTimeExport2::Close() {
  {
    CScopedLock hold(&lock_, true);
    if (!IsOpen() || closing_) return;
    closing_ = true;
  }
  StopSources();
  WaitForWorker();
  CloseExporter();
  DeleteSources();
  CScopedLock hold(&lock_, true);
  closing_ = false;
}

// A sample may change the format without a check (a type it carries): one
// the export cannot take is refused here, where the upstream sees it, rather
// than accepted and then dropped by the exporter, failing the export.
bool CQuickTimeExport2::DeliverVideo(const void *data, uint32_t length, double startSeconds, double stopSeconds) {
  std::shared_ptr<CQuickTimeVideoExport2> source;
  {
    CScopedLock hold(&videoLock_, true);
    if (AcceptVideoFormat(width_, height_, topDown_, frameRate_, formatCode_)) source = videoSource_;
  }
  return source && source->Deliver(data, length, startSeconds, stopSeconds);
}

bool CQuickTimeExport2::DeliverAudio(const void *data, uint32_t length, double startSeconds, double stopSeconds) {
  std::shared_ptr<CQuickTimeAudioExport2> source;
  {
    CScopedLock hold(&audioLock_, true);
    if (AcceptAudioFormat(sampleRate_, channels_, bitsPerSample_)) source = audioSource_;
  }
  return source && source->Deliver(data, length, startSeconds, stopSeconds);
}

bool CQuickTimeExport2::EndVideo() {
  CScopedLock hold(&videoLock_, true);
  if (videoSource_) videoSource_->Stop();
  return true;
}

bool CQuickTimeExport2::EndAudio() {
  CScopedLock hold(&audioLock_, true);
  if (audioSource_) audioSource_->Stop();
  return true;
}

void CQuickTimeExport2::SetTags(const CStringPairList &list) {
  // The engine's list is not emptied first: a name set by an earlier call and absent from this one
  // stays.
  for (int32_t i = 0; i < list.Count(); ++i) tags_.Set(list.At(i)->Name(), list.At(i)->Value());
}

void CQuickTimeExport2::RunExport() {
  // Written only by Open before the worker starts and by Close after it ended.
  CQuickTimeDataSource *const sources[] = {videoSource_.get(), audioSource_.get()};  // video first
  if (prefill_)
    for (CQuickTimeDataSource *source : sources)
      if (source && source->IsActive()) source->WaitFilled();
  for (CQuickTimeDataSource *source : sources)
    if (source) source->Register();
  Handle dataRef = nullptr;
  ComponentResult result =
      outputFile_ ? NewOpenFileDataRef(outputFile_, &dataRef) : QTNewAlias(&fileSpec_, &dataRef, true);
  const OSType dataRefType = outputFile_ ? kOpenFileDataRefType : kAliasDataRefType;
  if (result == noErr) result = MovieExportFromProceduresToDataRef(exporter_, dataRef, dataRefType);
  DisposeHandle(dataRef);
  // The export is over: a source it did not drain must not go on queuing.
  for (CQuickTimeDataSource *source : sources)
    if (source) source->Stop();
  exportResult_.store(result);
  if (exportEnded_) exportEnded_(exportEndedContext_, result);
}

void CQuickTimeExport2::ApplyVideoSettings() {
  if (!videoSource_) return;
  // A format whose samples are refused never reaches the source: the
  // exporter may ask the track's format at any time, and must be told the
  // one of the frames it is given.
  if (AcceptVideoFormat(width_, height_, topDown_, frameRate_, formatCode_))
    videoSource_->SetFormat(width_, height_, topDown_, frameRate_, formatCode_);
  videoSource_->SetDataRate(videoDataRate_);
  videoSource_->SetQuality(CodecQuality(quality_));
  videoSource_->SetCodec(videoCodec_);
}

void CQuickTimeExport2::ApplyAudioSettings() {
  if (!audioSource_) return;
  if (AcceptAudioFormat(sampleRate_, channels_, bitsPerSample_))  // as for the video
    audioSource_->SetFormat(sampleRate_, channels_, bitsPerSample_);
  audioSource_->SetDataRate(audioDataRate_);
  audioSource_->SetCodec(audioCodec_);
}

bool CQuickTimeExport2::MakeFileSpec() {
  // Checked before anything is deleted: a name the file specification
  // cannot hold would otherwise be written to a shortened name.
  const size_t length = std::strlen(fileName_);
  if (length == 0 || length > kLongestExportName) return false;
  DeleteFileByName(fileName_);
  unsigned char lengthPrefixed[kLongestExportName + 1];
  lengthPrefixed[0] = static_cast<unsigned char>(length);
  std::memcpy(lengthPrefixed + 1, fileName_, length);
  FSMakeFSSpec(0, 0, lengthPrefixed, &fileSpec_);  // fnfErr expected: the file was just deleted
  return true;
}

bool CQuickTimeExport2::OpenExporter() {
  if (!outputFile_ && !MakeFileSpec()) return false;
  const ComponentDescription exporterFromProcedures = {kMovieExportComponentType, outputType_, 0,
                                                       kCanMovieExportFromProcedures,
                                                       kCanMovieExportFromProcedures};
  const Component component = FindNextComponent(nullptr, &exporterFromProcedures);
  exporter_ = component ? OpenComponent(component) : nullptr;
  return exporter_ != nullptr;
}

bool CQuickTimeExport2::CreateSources() {
  bool ok = true;
  if (videoConnected_) {
    std::shared_ptr<CQuickTimeVideoExport2> source(CreateVideoSource());
    // Publishing, configuring and starting under one hold keeps a delivery from finding a source
    // that has no settings yet or is not started.
    CScopedLock hold(&videoLock_, true);
    videoSource_ = source;
    if (videoSource_) {
      ApplyVideoSettings();
      ok = videoSource_->Start();
    }
  }
  if (audioConnected_) {
    if (!ok) return false;
    std::shared_ptr<CQuickTimeAudioExport2> source(CreateAudioSource());
    CScopedLock hold(&audioLock_, true);
    audioSource_ = source;
    if (audioSource_) {
      ApplyAudioSettings();
      ok = audioSource_->Start();
    }
  }
  // With no track connected both pointers are null, which makes Open fail.
  return ok && (videoSource_ || audioSource_);
}

bool CQuickTimeExport2::StartWorker() { return worker_.Start(this) != CWorkerThread::kStartFailed; }

void CQuickTimeExport2::StopSources() {
  // The track locks are not needed to read the pointers: they change only in CreateSources and
  // DeleteSources, which run under lock_ as this does.
  if (videoSource_) videoSource_->Stop();
  if (audioSource_) audioSource_->Stop();
}

// On the worker's own thread, Close comes from the export-ended callback,
// after the export call has returned and the file is finished: the worker
// lets go of its thread, which ends by itself, instead of waiting for it.
void CQuickTimeExport2::WaitForWorker() {
  if (worker_.IsCurrentThread()) {
    worker_.LetGoOfCurrentThread();
    return;
  }
  Sleep(timings_.closeFirstSleep);
  while (worker_.IsRunning()) Sleep(timings_.closePoll);
}

void CQuickTimeExport2::CloseExporter() {
  if (exporter_) CloseComponent(exporter_);
  CScopedLock hold(&lock_, true);
  exporter_ = nullptr;
}

// Later pushes find no source. A push still inside a source (stopped, so
// it returns at once) holds it: the last reference deletes it, outside the
// locks.
void CQuickTimeExport2::DeleteSources() {
  // RunExport holds plain pointers to the sources, without a reference, so this must come after
  // the wait for the worker.
  std::shared_ptr<CQuickTimeVideoExport2> video;
  std::shared_ptr<CQuickTimeAudioExport2> audio;
  {
    CScopedLock hold(&videoLock_, true);
    video.swap(videoSource_);
  }
  {
    CScopedLock hold(&audioLock_, true);
    audio.swap(audioSource_);
  }
}

CQuickTimeVideoExport2 *CQuickTimeExport2::CreateVideoSource() {
  return new (std::nothrow) CQuickTimeVideoExport2(this, exporter_, timings_);
}

CQuickTimeAudioExport2 *CQuickTimeExport2::CreateAudioSource() {
  return new (std::nothrow) CQuickTimeAudioExport2(this, exporter_, timings_);
}
