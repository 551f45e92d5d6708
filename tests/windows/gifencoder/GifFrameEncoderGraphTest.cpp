// The frame encoder in the system's filter graph: RGB32 frames from the
// host's push source -> encoder -> "Norvane Animated Gif Mux" -> the host's
// stream writer, run to its end; the file is one animated GIF of every
// frame, on the video's clock. A frame the encoder refuses reaches the host
// as one failure. The encoder's size and rate cap in the graph: the files
// are left in $ANIMUX_ARTIFACTS, with their source, for
// encoder_settings_decoded_test.py to decode.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "animux/AnimatedGifInterfaces.h"
#include "gifmux/AnimatedGifMuxFilter.h"
#include "gifmux/GifApplication.h"
#include "gifmux/GifFile.h"
#include "gifmux/GifFormat.h"
#include "gifmux/GifGraphicControl.h"
#include "gifmux/GifImageDescriptor.h"
#include "support/FrameClock.h"
#include "tests/windows/common/TestGraph.h"
#include "tests/windows/gifencoder/EncoderTestSupport.h"
#include "tests/windows/gifmux/MuxTestSupport.h"
#include "tools/host/FramePushSource.h"

namespace {

const DWORD kCompletionTimeoutMs = 20000;
const int kWidth = 48, kHeight = 36, kFrames = 7;

// The chain in a graph of its own.
class GifFrameEncoderGraph : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(graph_.Valid()); }

  // Frames of kWidth x kHeight RGB32 (bottom-up, as a splitter delivers
  // them) at 30 a second -> encoder -> looping mux -> writer of output_;
  // with shared, both told that the mux shares the first frame's table;
  // configure sets the encoder's further settings.
  typedef std::function<void(IGifFrameEncoderSettings3 *)> Configure;
  void Build(std::vector<FrameBytes> frames, bool shared = false, const Configure &configure = nullptr) {
    CFrameClock clock;
    ASSERT_TRUE(CFrameClock::FromRate("30", &clock));
    ComPtr<IBaseFilter> source, encoder, mux, writer;
    Hold(new CFramePushSource(VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, kWidth, kHeight, 333333),
                              std::move(frames), clock),
         &source);
    ASSERT_NE(MakeFilter<CGifFrameEncoderFilter>(&encoder), nullptr);
    ASSERT_NE(MakeFilter<CAnimatedGifMuxFilter>(&mux), nullptr);
    ComPtr<IAnimatedGifLoop> loop;
    ASSERT_EQ(mux->QueryInterface(IID_IAnimatedGifLoop, loop.OutVoid()), S_OK);
    ASSERT_EQ(loop->SetLoop(1), S_OK);
    ComPtr<IAnimatedGifSharedColorTable> muxTable;
    ASSERT_EQ(mux->QueryInterface(IID_IAnimatedGifSharedColorTable, muxTable.OutVoid()), S_OK);
    ASSERT_EQ(muxTable->SetShareColorTable(shared), S_OK);
    ComPtr<IGifFrameEncoderSettings2> settings;
    ASSERT_EQ(encoder->QueryInterface(IID_IGifFrameEncoderSettings2, settings.OutVoid()), S_OK);
    ASSERT_EQ(settings->SetSharedColorTable(shared), S_OK);
    if (configure) {
      ComPtr<IGifFrameEncoderSettings3> settings3;
      ASSERT_EQ(encoder->QueryInterface(IID_IGifFrameEncoderSettings3, settings3.OutVoid()), S_OK);
      configure(settings3.Get());
      if (HasFatalFailure()) return;
    }
    Hold(new CStreamWriterFilter(), &writer);
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(writer->QueryInterface(IID_IFileSinkFilter, sink.OutVoid()), S_OK);
    ASSERT_EQ(sink->SetFileName(output_.Path().c_str(), nullptr), S_OK);

    const struct {
      IBaseFilter *filter;
      const wchar_t *name;
    } chain[] = {
        {source.Get(), L"Frames"}, {encoder.Get(), L"Encoder"}, {mux.Get(), L"Mux"}, {writer.Get(), L"Writer"}};
    for (const auto &link : chain) ASSERT_EQ(graph_.Add(link.filter, link.name), S_OK);
    for (size_t i = 0; i + 1 < 4; ++i) {
      ComPtr<IPin> out, in;
      ASSERT_EQ(graph_.Connect(Pin(chain[i].filter, PINDIR_OUTPUT, &out), Pin(chain[i + 1].filter, PINDIR_INPUT, &in),
                               nullptr),
                S_OK)
          << i;
    }
  }

  // Runs the graph to its end and parses the file's bytes into gif; with a
  // name, they and the top-down source pictures go to the artifacts as
  // NAME.gif and NAME.bgra.
  void RunToTheEnd(CGifFile *gif, Bytes *stream, const char *name = nullptr,
                   const std::vector<Pixels> &pictures = {}) {
    ASSERT_TRUE(SUCCEEDED(graph_.Control()->Run()));
    LONG_PTR completion = 0;
    GraphEvents before;
    EXPECT_TRUE(graph_.WaitForEvent(EC_COMPLETE, kCompletionTimeoutMs, &completion, &before));
    EXPECT_FALSE(HasEvent(before, EC_ERRORABORT));
    ASSERT_EQ(graph_.Control()->Stop(), S_OK);
    *stream = output_.Read();
    ASSERT_TRUE(gif->Parse(stream->data(), static_cast<uint32_t>(stream->size())));
    const std::wstring directory = ArtifactsDirectory();
    if (!name || directory.empty()) return;
    Bytes source;
    for (const Pixels &picture : pictures) source.insert(source.end(), picture.begin(), picture.end());
    const struct {
      const char *suffix;
      const Bytes *bytes;
    } files[] = {{".gif", stream}, {".bgra", &source}};
    for (const auto &file : files) {
      const std::string base = std::string(name) + file.suffix;
      FILE *out = _wfopen((directory + L"\\" + std::wstring(base.begin(), base.end())).c_str(), L"wb");
      ASSERT_NE(out, nullptr) << base;
      EXPECT_EQ(std::fwrite(file.bytes->data(), 1, file.bytes->size(), out), file.bytes->size());
      EXPECT_EQ(std::fclose(out), 0);
    }
  }

  CTempFile output_;  // outlives the graph, whose writer has it open
  CTestGraph graph_;
};

// Pictures with detail finer than a pixel of the GIF (a one-pixel
// checkerboard) under a square that moves.
std::vector<Pixels> FineDetail(int count) {
  std::vector<Pixels> pictures;
  for (int i = 0; i < count; ++i) {
    Pixels picture = WithRectangle(TestPicture(kWidth, kHeight, 7), kWidth, 4 * i, 10, 4 * i + 8, 18, 0xFFFFFF00);
    for (int y = 20; y < 34; ++y) {
      for (int x = 2; x < 30; ++x) {
        picture = WithRectangle(std::move(picture), kWidth, x, y, x + 1, y + 1, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
      }
    }
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

std::vector<FrameBytes> BottomUp(const std::vector<Pixels> &pictures) {
  std::vector<FrameBytes> frames;
  for (const Pixels &picture : pictures) frames.push_back(Flipped(picture, kWidth, kHeight));
  return frames;
}

// A width alone keeps the aspect: 48 x 36 becomes 20 x 15, every frame
// (encoder_settings_decoded_test.py compares them with an area-averaged
// reference).
TEST_F(GifFrameEncoderGraph, ShrinksToTheOutputSizeKeepingTheAspect) {
  const std::vector<Pixels> pictures = FineDetail(kFrames);
  Build(BottomUp(pictures), false, [](IGifFrameEncoderSettings3 *settings) {
    ASSERT_EQ(settings->SetOutputSize(20, 0), S_OK);
  });
  if (HasFatalFailure()) return;
  CGifFile gif;
  Bytes stream;
  RunToTheEnd(&gif, &stream, "shrink", pictures);
  if (HasFatalFailure()) return;
  EXPECT_EQ(gif.width, 20);
  EXPECT_EQ(gif.height, 15);
  int images = 0;
  for (int32_t i = 0; i < gif.blocks.Count(); ++i) {
    auto *block = static_cast<CGifBlock *>(gif.blocks.At(i));
    if (block->introducer != gif::kImageIntroducer) continue;
    ++images;
    auto *image = static_cast<CGifImageDescriptor *>(block);
    EXPECT_LE(image->left + image->width, 20);
    EXPECT_LE(image->top + image->height, 15);
  }
  EXPECT_EQ(images, kFrames);
}

// 30 fps capped at 12 a second: 12 frames keep 0, 3, 5, 8 and 10, the
// delays adding up to the clip's 40 hundredths.
TEST_F(GifFrameEncoderGraph, ACapLeavesFramesOutEvenlyAndKeepsTheLength) {
  const std::vector<Pixels> pictures = FineDetail(12);
  Build(BottomUp(pictures), false, [](IGifFrameEncoderSettings3 *settings) {
    ASSERT_EQ(settings->SetMaxFrameRate(12, 1), S_OK);
  });
  if (HasFatalFailure()) return;
  CGifFile gif;
  Bytes stream;
  RunToTheEnd(&gif, &stream, "cap", pictures);
  if (HasFatalFailure()) return;
  std::vector<int> delays;
  for (int32_t i = 0; i < gif.blocks.Count(); ++i) {
    auto *block = static_cast<CGifBlock *>(gif.blocks.At(i));
    if (block->label == gif::kGraphicControlLabel) {
      delays.push_back(static_cast<CGifGraphicControl *>(block)->DelayHundredths());
    }
  }
  EXPECT_EQ(delays, (std::vector<int>{10, 7, 10, 6, 7}));
}

// A square moving over a still background.
TEST_F(GifFrameEncoderGraph, EncodesEveryFrameIntoOneAnimationOnTheVideosClock) {
  std::vector<FrameBytes> frames;
  for (int i = 0; i < kFrames; ++i) {
    Pixels picture = WithRectangle(TestPicture(kWidth, kHeight, 7), kWidth, 4 * i, 10, 4 * i + 8, 18, 0xFFFFFF00);
    frames.push_back(Flipped(picture, kWidth, kHeight));
  }
  Build(frames);
  if (HasFatalFailure()) return;
  CGifFile gif;
  Bytes stream;
  RunToTheEnd(&gif, &stream);
  if (HasFatalFailure()) return;
  EXPECT_EQ(stream.back(), 0x3B);
  EXPECT_EQ(gif.width, kWidth);
  EXPECT_EQ(gif.height, kHeight);
  std::vector<int> delays, widths;
  int images = 0, loops = 0;
  for (int32_t i = 0; i < gif.blocks.Count(); ++i) {
    auto *block = static_cast<CGifBlock *>(gif.blocks.At(i));
    if (block->introducer == gif::kImageIntroducer) {
      ++images;
      widths.push_back(static_cast<CGifImageDescriptor *>(block)->width);
    } else if (block->label == gif::kGraphicControlLabel) {
      delays.push_back(static_cast<CGifGraphicControl *>(block)->DelayHundredths());
    } else if (block->label == gif::kApplicationLabel &&
               std::memcmp(static_cast<CGifApplication *>(block)->identifier, "NETSCAPE", 8) == 0) {
      ++loops;
    }
  }
  EXPECT_EQ(images, kFrames);
  EXPECT_EQ(delays, (std::vector<int>{3, 4, 3, 3, 4, 3, 3}));
  EXPECT_EQ(loops, 1);
  ASSERT_EQ(widths.size(), size_t(kFrames));
  EXPECT_EQ(widths[0], kWidth);
  for (int i = 1; i < kFrames; ++i) EXPECT_LE(widths[i], 12) << "only the square's trail: frame " << i;
}

// Encoder and mux told to share the first frame's table: the square's
// later frames that the first palette serves carry no table of their own
// (here four of the six); without, each does.
class GifFrameEncoderSharedTable : public GifFrameEncoderGraph, public ::testing::WithParamInterface<bool> {};

TEST_P(GifFrameEncoderSharedTable, LeavesTheLaterFramesWithoutTables) {
  const bool shared = GetParam();
  std::vector<FrameBytes> frames;
  for (int i = 0; i < kFrames; ++i) {
    Pixels picture = WithRectangle(TestPicture(kWidth, kHeight, 7), kWidth, 4 * i, 10, 4 * i + 8, 18, 0xFFFFFF00);
    frames.push_back(Flipped(picture, kWidth, kHeight));
  }
  Build(frames, shared);
  if (HasFatalFailure()) return;
  CGifFile gif;
  Bytes stream;
  RunToTheEnd(&gif, &stream);
  if (HasFatalFailure()) return;
  int images = 0, tables = 0;
  for (int32_t i = 0; i < gif.blocks.Count(); ++i) {
    auto *block = static_cast<CGifBlock *>(gif.blocks.At(i));
    if (block->introducer != gif::kImageIntroducer) continue;
    ++images;
    if (static_cast<CGifImageDescriptor *>(block)->localColorTable) ++tables;
  }
  EXPECT_EQ(images, kFrames);
  EXPECT_EQ(tables, shared ? 2 : kFrames - 1);
}

INSTANTIATE_TEST_SUITE_P(SharedOrNot, GifFrameEncoderSharedTable, ::testing::Bool());

// A frame shorter than its format is refused by the encoder, which reports
// it; the source that pushed it stops without reporting it again, so the
// host hears of the one failure once.
TEST_F(GifFrameEncoderGraph, AFrameTheEncoderRefusesIsReportedOnce) {
  const Pixels picture = Flipped(TestPicture(kWidth, kHeight, 8), kWidth, kHeight);
  const FrameBytes cut(picture.begin(), picture.end() - 4);
  Build({picture, cut, picture});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(SUCCEEDED(graph_.Control()->Run()));
  LONG_PTR reported = 0;
  GraphEvents before;
  ASSERT_TRUE(graph_.WaitForEvent(EC_ERRORABORT, kCompletionTimeoutMs, &reported, &before));
  EXPECT_EQ(HRESULT(reported), VFW_E_BUFFER_UNDERFLOW);
  EXPECT_FALSE(HasEvent(before, EC_COMPLETE));
  // Stop returns once the source's thread has ended: whatever it reported
  // is queued by then.
  ASSERT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_FALSE(HasEvent(graph_.Events(0), EC_ERRORABORT)) << "reported again";
}

}  // namespace
