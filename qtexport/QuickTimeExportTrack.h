// What the engine sees of a track: its data source's Deliver, the engine it
// belongs to and its data rate (stored; FLC has no rate control).
#pragma once
#include <atomic>
#include <cstdint>

class CQuickTimeExport2;
class CQuickTimeDataSource;

class CQuickTimeExportTrack {
 public:
  // Neither is owned; `source` is the same object's data-source part.
  CQuickTimeExportTrack(CQuickTimeExport2 *engine, CQuickTimeDataSource *source);
  virtual ~CQuickTimeExportTrack() = default;
  CQuickTimeExportTrack(const CQuickTimeExportTrack &) = delete;
  CQuickTimeExportTrack &operator=(const CQuickTimeExportTrack &) = delete;

  // Queues a sample: the data source's Push.
  virtual bool Deliver(const void *data, uint32_t length, double startSeconds, double stopSeconds);

  CQuickTimeExport2 *Engine() const { return engine_; }
  void SetDataRate(int32_t bitsPerSecond) { dataRate_.store(bitsPerSecond); }
  int32_t DataRate() const { return dataRate_.load(); }

 private:
  CQuickTimeExport2 *engine_;
  CQuickTimeDataSource *source_;
  std::atomic<int32_t> dataRate_;
};
