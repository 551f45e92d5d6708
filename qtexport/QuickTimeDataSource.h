// The meeting point of a producer (a pin's streaming thread, through the
// engine) and the movie exporter (on the export's worker thread): a queue of
// timed buffers with a pool for reuse, a wake-up event, a lock and time-outs,
// and the two procedures the exporter pulls through. The video and audio
// sources derive from it and give the track's own answers.
//
// States: Created (inactive) -> Active (Start) -> ended (inactive: Stop, the
// end of the stream, a request that timed out). An ended source refuses
// pushes and still hands out what is queued; once that is gone, a request
// answers eofErr at once.
#pragma once
#include <atomic>
#include <cstdint>
#include "platform/quicktime/QuickTime.h"
#include "platform/win32/Win32.h"
#include "qtexport/ExportTimings.h"
#include "qtexport/TimedBuffer.h"
#include "support/CriticalSection.h"
#include "support/PtrArray.h"

class CQuickTimeDataSource {
 public:
  // `exporter` is not owned; `compressor` is (closed with the source).
  CQuickTimeDataSource(ComponentInstance exporter, OSType mediaType, ComponentInstance compressor,
                       const CExportTimings &timings);
  // Deletes every buffer, the sample description and the compressor.
  virtual ~CQuickTimeDataSource();
  CQuickTimeDataSource(const CQuickTimeDataSource &) = delete;
  CQuickTimeDataSource &operator=(const CQuickTimeDataSource &) = delete;

  // Creates the wake-up events if needed and makes the source active. False
  // when an event cannot be created.
  virtual bool Start();
  virtual bool IsActive() const;
  // Makes the source inactive and wakes a waiting request at once, so that
  // it hands out what is queued and then answers eofErr; a held-back
  // producer is released too. The events are kept for the source's life: a
  // request may be waiting on one right now.
  virtual void Stop();

  // Producer side: copies the sample into a buffer from the pool and queues
  // it. A producer that finds more than one buffer queued is held back
  // until a request takes one, for a while at most. False when the source is inactive, the sample is
  // refused (CopyData) or memory is short.
  virtual bool Push(const void *data, uint32_t length, double startSeconds, double stopSeconds);
  // Fills `buffer` from the sample; false refuses the sample. The base
  // copies it whole.
  virtual bool CopyData(CTimedBuffer *buffer, const void *data, uint32_t length, double startSeconds,
                        double stopSeconds);

  // Waits until enough buffers are queued, the source ends or the polls
  // run out. Runs on the worker before the export, while no request waits.
  virtual void WaitFilled();

  // Worker side, before the export call: makes the sample description and
  // registers the procedures with the exporter. A source the exporter does
  // not take is stopped, so that its producer is not left queuing.
  virtual bool Register();
  virtual bool HasProcedures() const;
  virtual void Unregister();

  // Consumer side, inside a data request: returns the previous buffer to the
  // pool and takes the oldest queued one as `Current`, waiting in slices
  // while the source is active and nothing is queued. False when the source
  // ended with nothing queued, or when the time ran out (which ends it).
  bool TakeNext(DWORD timeOut);
  CTimedBuffer *Current() const { return current_; }

  // The exporter's questions and requests, on the worker thread.
  virtual OSErr AnswerProperty(OSType propertyType, void *value) = 0;
  virtual OSErr AnswerData(MovieExportGetDataParams *params) = 0;

  int32_t FilledCount() const;
  void SetCodec(OSType codec) { codec_.store(codec); }
  OSType Codec() const { return codec_.load(); }
  TimeScale GetTimeScale() const { return timeScale_; }
  SampleDescriptionHandle Description() const { return description_; }
  OSType MediaType() const { return mediaType_; }
  const CExportTimings &Timings() const { return timings_; }

 protected:
  virtual int32_t DescriptionSize() const = 0;
  // Writes the sample description into the locked handle.
  virtual void FillDescription() = 0;
  // Registers the procedures with `timeScale`; true on noErr.
  virtual bool AddSource();
  // Sets `timeScale` for the track.
  virtual void SetTimeScale() = 0;

  // TakeNext with the request time-out; a request that gets nothing ends
  // the track (the source becomes inactive) and answers eofErr.
  bool TakeNextOrEnd();
  // Hands the current buffer over: its bytes, the description and the
  // media type, with the given time, sample count and duration.
  void AnswerWithCurrent(MovieExportGetDataParams *params, TimeValue actualTime, int32_t sampleCount,
                         TimeValue durationPerSample) const;
  // Writes the sample description's bytes with the handle locked.
  void WriteDescription(const void *bytes, size_t size);

  // Puts `current` back at the front of the queue, so that the next request
  // gets it, and makes current a spare buffer of `size` zero bytes instead
  // (an answer made up by the source, such as silence). False, with nothing
  // changed, when no buffer can be had.
  bool ReplaceCurrentWithZeros(uint32_t size);
  ComponentInstance Compressor() const { return compressor_; }

  // Guards the queue, the pool, `current` and the settings the subclasses
  // share between the producer and the worker.
  mutable CCriticalSection lock_;
  TimeScale timeScale_;

 private:
  static OSErr PropertyProcedure(void *refCon, int32_t trackID, OSType propertyType, void *value);
  static OSErr DataProcedure(void *refCon, MovieExportGetDataParams *params);
  CTimedBuffer *TakeSpare();
  void DeleteBuffers(PtrArray *buffers);

  const CExportTimings timings_;
  HANDLE event_;  // a push or the end: wakes a waiting request
  HANDLE taken_;  // a request took a buffer: wakes a held-back producer
  PtrArray filled_;  // oldest first
  PtrArray pool_;
  CTimedBuffer *current_;
  std::atomic<bool> active_;
  ComponentInstance exporter_;
  const OSType mediaType_;
  MovieExportGetPropertyProc propertyProc_;
  MovieExportGetDataProc dataProc_;
  ComponentInstance compressor_;
  SampleDescriptionHandle description_;
  std::atomic<OSType> codec_;
};
