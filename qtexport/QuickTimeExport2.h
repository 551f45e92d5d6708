// The export engine behind the export filter: it owns the movie exporter,
// one data source per connected pin and the worker thread. Streaming threads
// push samples into the sources; the worker makes the one blocking export
// call, inside which the exporter pulls them back out and writes the file.
// Open and Close run on the host's thread, Close also on the worker's (a
// graph torn down by the event the worker sends when the export ends).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include "platform/quicktime/QuickTime.h"
#include "qtexport/ExportTimings.h"
#include "qtexport/QuickTimeExportThread2.h"
#include "support/CriticalSection.h"
#include "support/VideoFormatCode.h"
#include "tags/StringPairList.h"

class CQuickTimeVideoExport2;
class CQuickTimeAudioExport2;

class CQuickTimeExport2 {
 public:
  // Bytes of the file name, terminator included.
  static constexpr size_t kFileNameSize = 260;
  // The longest name the exporter's file specification can hold.
  static constexpr size_t kLongestExportName = 255;

  CQuickTimeExport2();
  // Closes an open export first.
  virtual ~CQuickTimeExport2();
  CQuickTimeExport2(const CQuickTimeExport2 &) = delete;
  CQuickTimeExport2 &operator=(const CQuickTimeExport2 &) = delete;

  virtual void SetVideoConnected(bool connected);
  virtual void SetAudioConnected(bool connected);
  // The file of the next Open. A name that does not fit kFileNameSize is not
  // kept (the name becomes empty, so Open fails) and gives false.
  virtual bool SetFileName(const char *name);
  const char *FileName() const { return fileName_; }
  // Instead of the name, from the next Open: an empty file the caller made,
  // open for writing and seeking, which the export writes and flushes but
  // neither closes nor opens again by name; nullptr goes back to the name.
  void SetOutputFile(std::FILE *file) { outputFile_ = file; }

  // 32-bit RGB (code 107) of a width whose rows fit and a height above 0.
  virtual bool AcceptVideoFormat(uint16_t width, uint16_t height, bool topDown, double frameRate,
                                 VideoFormatCode formatCode) const;
  // PCM with a rate, channels and a sample size (none of them 0).
  virtual bool AcceptAudioFormat(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample) const;

  // From the streaming threads, on every sample: stored and handed to the
  // source at once.
  virtual void SetVideoFormat(uint16_t width, uint16_t height, bool topDown, double frameRate,
                              VideoFormatCode formatCode);
  virtual void SetAudioFormat(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample);

  virtual void SetVideoDataRate(int32_t bitsPerSecond);
  virtual int32_t GetVideoDataRate() const;
  // Percent; the getter gives its low byte.
  virtual void SetQuality(int32_t percent);
  virtual uint8_t GetQuality() const;
  virtual void SetAudioDataRate(int32_t bitsPerSecond);
  virtual int32_t GetAudioDataRate() const;

  // Deletes the named file (not with SetOutputFile's), opens the exporter,
  // creates and starts a source per connected pin and starts the worker.
  // False (with everything closed again) for an empty name or one longer
  // than kLongestExportName (without SetOutputFile's file), no
  // exporter for the output type, no source, or no worker thread. An open
  // export stays as it is and gives true.
  virtual bool Open();
  // Stops the sources, waits for the worker to finish the file, closes the
  // exporter and deletes the sources. Nothing when no export is open, or
  // while another thread closes it. On the worker's own thread the file is
  // already finished: the worker is let go of instead of waited for. Open
  // fails while another thread closes.
  virtual void Close();
  bool IsOpen() const { return exporter_ != nullptr; }

  // From the streaming threads: the source's Deliver; false without one,
  // and while the format is one the Accept test refuses. The source is
  // held by reference for the delivery, not under a lock, so that a host's
  // settings call never waits for a delivery held back by a full queue.
  virtual bool DeliverVideo(const void *data, uint32_t length, double startSeconds, double stopSeconds);
  virtual bool DeliverAudio(const void *data, uint32_t length, double startSeconds, double stopSeconds);
  // End of stream: the source hands out what it holds, then ends its track.
  virtual bool EndVideo();
  virtual bool EndAudio();

  // Copies every pair into the engine's own list (which the FLC export does
  // not write).
  virtual void SetTags(const CStringPairList &list);
  const CStringPairList &Tags() const { return tags_; }

  void SetOutputType(OSType type) { outputType_ = type; }
  OSType OutputType() const { return outputType_; }
  void SetVideoCodec(OSType codec);
  OSType VideoCodec() const;
  void SetAudioCodec(OSType codec);
  OSType AudioCodec() const;
  // Whether the worker waits for the sources to fill before it registers
  // them; off unless set.
  void SetPrefill(bool prefill) { prefill_ = prefill; }
  // Used from the next Open.
  void SetTimings(const CExportTimings &timings) { timings_ = timings; }

  // How the last export ended: noErr, or the exporter's failure (a file that
  // could not be written, no frame at all, ...). Final once Close returned;
  // noErr from Open until the export ends.
  ComponentResult LastExportResult() const { return exportResult_.load(); }
  // Called on the worker thread as each export ends, with that result, so
  // that a failure can be reported at once. Set before the first Open; the
  // callback may lead to Close (and to the engine's deletion) on the worker,
  // which then touches the engine no more; it must not call Open.
  typedef void (*ExportEndedCallback)(void *context, ComponentResult result);
  void SetExportEndedCallback(ExportEndedCallback callback, void *context) {
    exportEnded_ = callback;
    exportEndedContext_ = context;
  }

  // The worker's part, on the worker thread.
  void RunExport();

 protected:
  virtual void ApplyVideoSettings();  // with videoLock_ held
  virtual void ApplyAudioSettings();  // with audioLock_ held
  virtual bool OpenExporter();
  bool MakeFileSpec();  // the named file's, which is deleted first
  virtual bool CreateSources();
  virtual bool StartWorker();
  virtual void StopSources();
  // Waits for the worker to end, or lets go of it on its own thread.
  virtual void WaitForWorker();
  virtual void CloseExporter();
  virtual void DeleteSources();
  virtual CQuickTimeVideoExport2 *CreateVideoSource();
  virtual CQuickTimeAudioExport2 *CreateAudioSource();

 private:
  // Open, and Close's claim of the export (closing_) and its end; never
  // held across a wait.
  CCriticalSection lock_;
  // Each guards its track's format and settings and its source pointer;
  // held only to read or write them, never across a delivery or a wait.
  // Never taken by the worker.
  mutable CCriticalSection videoLock_;
  mutable CCriticalSection audioLock_;

  char fileName_[kFileNameSize];
  std::FILE *outputFile_ = nullptr;
  bool videoConnected_;
  bool audioConnected_;
  // Shared with a delivery in progress: a source that Close lets go of
  // lives until the streaming thread inside it has returned.
  std::shared_ptr<CQuickTimeVideoExport2> videoSource_;
  std::shared_ptr<CQuickTimeAudioExport2> audioSource_;

  uint16_t width_;
  uint16_t height_;
  bool topDown_;
  double frameRate_;
  VideoFormatCode formatCode_;
  int32_t videoDataRate_;
  int32_t quality_;
  uint32_t sampleRate_;
  uint16_t channels_;
  uint16_t bitsPerSample_;
  int32_t audioDataRate_;

  OSType outputType_;
  bool prefill_;
  CExportTimings timings_;
  // Written only by Open and by Close's end, both under lock_: a Close that
  // claimed the export reads it without the lock.
  ComponentInstance exporter_;
  bool closing_;
  FSSpec fileSpec_;
  CQuickTimeExportThread2 worker_;
  OSType videoCodec_;
  OSType audioCodec_;
  CStringPairList tags_;
  std::atomic<ComponentResult> exportResult_;
  ExportEndedCallback exportEnded_ = nullptr;
  void *exportEndedContext_ = nullptr;
};
