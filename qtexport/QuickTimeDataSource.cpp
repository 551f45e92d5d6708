#include "qtexport/QuickTimeDataSource.h"

#include <cstring>
#include <new>
#include "support/ScopedLock.h"

CQuickTimeDataSource::CQuickTimeDataSource(ComponentInstance exporter, OSType mediaType,
                                           ComponentInstance compressor, const CExportTimings &timings)
    : timeScale_(90000),
      timings_(timings),
      event_(nullptr),
      taken_(nullptr),
      current_(nullptr),
      active_(false),
      exporter_(exporter),
      mediaType_(mediaType),
      propertyProc_(nullptr),
      dataProc_(nullptr),
      compressor_(compressor),
      description_(nullptr),
      codec_(0) {}

CQuickTimeDataSource::~CQuickTimeDataSource() {
  Unregister();
  {
    CScopedLock hold(&lock_, true);
    DeleteBuffers(&filled_);
    DeleteBuffers(&pool_);
    delete current_;
    current_ = nullptr;
  }
  DisposeHandle(description_);
  if (compressor_) CloseComponent(compressor_);
  if (event_) CloseHandle(event_);
  if (taken_) CloseHandle(taken_);
}

bool CQuickTimeDataSource::Start() {
  // Unnamed: a named event would be shared with every other source, and
  // with any process of the session that opens the same name.
  if (!event_) event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!taken_) taken_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event_ || !taken_) return false;
  active_.store(true);
  return true;
}

bool CQuickTimeDataSource::IsActive() const { return active_.load(); }

void CQuickTimeDataSource::Stop() {
  CScopedLock hold(&lock_, true);
  active_.store(false);
  if (event_) SetEvent(event_);
  if (taken_) SetEvent(taken_);
}

bool CQuickTimeDataSource::Push(const void *data, uint32_t length, double startSeconds, double stopSeconds) {
  if (!IsActive()) return false;
  // Back-pressure: let the consumer catch up for a while, then queue
  // regardless so that the streaming thread is never held for long. Each
  // try ends early when the consumer takes a buffer.
  for (int32_t tries = 0; tries < timings_.backPressureTries && FilledCount() > 1 && IsActive(); ++tries)
    WaitForSingleObject(taken_, timings_.backPressureSleep);
  if (!IsActive()) return false;

  CTimedBuffer *buffer;
  {
    CScopedLock hold(&lock_, true);
    buffer = TakeSpare();
  }
  if (!buffer) return false;
  // The copy is made without the lock, so that the consumer is not held
  // while a frame is copied.
  const bool copied = CopyData(buffer, data, length, startSeconds, stopSeconds);
  // Queued only while active, checked under the lock that Stop and the
  // consumer take too: a frame accepted here is always handed out.
  CScopedLock hold(&lock_, true);
  const bool queued = copied && IsActive();
  PtrArray &destination = queued ? filled_ : pool_;
  if (destination.Add(buffer) < 0) {
    delete buffer;
    return false;
  }
  if (queued) SetEvent(event_);
  return queued;
}

bool CQuickTimeDataSource::CopyData(CTimedBuffer *buffer, const void *data, uint32_t length,
                                    double startSeconds, double stopSeconds) {
  if (!buffer || !data) return false;
  buffer->SetSize(0);
  buffer->start = startSeconds;
  buffer->duration = stopSeconds - startSeconds;
  return buffer->Append(data, length) == length;
}

void CQuickTimeDataSource::WaitFilled() {
  // Each poll waits on the wake-up event, so that a push or the end of the
  // stream is seen at once rather than at the next poll.
  for (int32_t polls = 0; polls < timings_.prefillPolls && IsActive() && FilledCount() < timings_.prefillBuffers;
       ++polls)
    WaitForSingleObject(event_, timings_.prefillPoll);
}

bool CQuickTimeDataSource::Register() {
  DisposeHandle(description_);
  description_ = NewHandleClear(DescriptionSize());
  FillDescription();
  SetTimeScale();
  if (!AddSource()) Stop();
  return true;
}

bool CQuickTimeDataSource::AddSource() {
  propertyProc_ = &CQuickTimeDataSource::PropertyProcedure;
  dataProc_ = &CQuickTimeDataSource::DataProcedure;
  int32_t trackId = 0;
  return MovieExportAddDataSource(exporter_, mediaType_, timeScale_, &trackId, propertyProc_, dataProc_, this) ==
         noErr;
}

bool CQuickTimeDataSource::HasProcedures() const { return propertyProc_ && dataProc_; }

void CQuickTimeDataSource::Unregister() {
  if (!HasProcedures()) return;
  propertyProc_ = nullptr;
  dataProc_ = nullptr;
  DisposeHandle(description_);
  description_ = nullptr;
  CScopedLock hold(&lock_, true);
  DeleteBuffers(&filled_);
  DeleteBuffers(&pool_);
}

bool CQuickTimeDataSource::TakeNext(DWORD timeOut) {
  {
    CScopedLock hold(&lock_, true);
    if (current_ && pool_.Add(current_) < 0) delete current_;
    current_ = nullptr;
  }
  // Every slice counts in full, however soon the wait returned: a stream of
  // stray wake-ups cannot stretch the time-out.
  for (DWORD waited = 0;;) {
    {
      // The queue and the state are read together: a source found ended
      // with an empty queue gets no more frames.
      CScopedLock hold(&lock_, true);
      if (filled_.Count() > 0) {
        current_ = static_cast<CTimedBuffer *>(filled_.At(0));
        filled_.RemoveAt(0);
        SetEvent(taken_);
        return true;
      }
      if (!IsActive()) return false;
      // Ended here, under the lock, so that no push can slip in between the
      // time-out and the end of the track.
      if (waited > timeOut) {
        active_.store(false);
        return false;
      }
    }
    WaitForSingleObject(event_, timings_.waitSlice);
    waited += timings_.waitSlice;
  }
}

bool CQuickTimeDataSource::TakeNextOrEnd() {
  if (TakeNext(timings_.requestTimeOut)) return true;
  Stop();
  return false;
}

void CQuickTimeDataSource::AnswerWithCurrent(MovieExportGetDataParams *params, TimeValue actualTime,
                                             int32_t sampleCount, TimeValue durationPerSample) const {
  params->actualTime = actualTime;
  params->dataPtr = reinterpret_cast<Ptr>(current_->Data());
  params->dataSize = static_cast<int32_t>(current_->Size());
  params->desc = description_;
  params->descType = mediaType_;
  params->descSeed = 1;
  params->actualSampleCount = sampleCount;
  params->durationPerSample = durationPerSample;
  params->sampleFlags = 0;
}

void CQuickTimeDataSource::WriteDescription(const void *bytes, size_t size) {
  if (!description_ || GetHandleSize(description_) < static_cast<int32_t>(size)) return;
  HLock(description_);
  std::memcpy(*description_, bytes, size);
  HUnlock(description_);
}

int32_t CQuickTimeDataSource::FilledCount() const {
  CScopedLock hold(&lock_, true);
  return filled_.Count();
}

bool CQuickTimeDataSource::ReplaceCurrentWithZeros(uint32_t size) {
  CScopedLock hold(&lock_, true);
  CTimedBuffer *spare = current_ ? TakeSpare() : nullptr;
  if (!spare) return false;
  spare->SetSize(0);
  if (!spare->Resize(size) || filled_.InsertAt(current_, 0) < 0) {
    if (pool_.Add(spare) < 0) delete spare;
    return false;
  }
  if (size > 0) std::memset(spare->Data(), 0, size);
  current_ = spare;
  return true;
}

CTimedBuffer *CQuickTimeDataSource::TakeSpare() {
  const int32_t last = pool_.Count() - 1;
  if (last < 0) return new (std::nothrow) CTimedBuffer;
  CTimedBuffer *spare = static_cast<CTimedBuffer *>(pool_.At(last));
  pool_.RemoveAt(last);
  return spare;
}

void CQuickTimeDataSource::DeleteBuffers(PtrArray *buffers) {
  for (int32_t i = 0; i < buffers->Count(); ++i) delete static_cast<CTimedBuffer *>(buffers->At(i));
  buffers->Clear();
}

OSErr CQuickTimeDataSource::PropertyProcedure(void *refCon, int32_t, OSType propertyType, void *value) {
  return static_cast<CQuickTimeDataSource *>(refCon)->AnswerProperty(propertyType, value);
}

OSErr CQuickTimeDataSource::DataProcedure(void *refCon, MovieExportGetDataParams *params) {
  return static_cast<CQuickTimeDataSource *>(refCon)->AnswerData(params);
}
