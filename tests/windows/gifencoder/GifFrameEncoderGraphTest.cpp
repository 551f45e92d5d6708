// The frame encoder in the system's filter graph: RGB32 frames from the
// host's push source -> encoder -> "Norvane Animated Gif Mux" -> the host's
// stream writer, run to its end; the file is one animated GIF of every
// frame, on the video's clock.
#include <cstring>

#include "animux/AnimatedGifInterfaces.h"
#include "gifmux/AnimatedGifMuxFilter.h"
#include "gifmux/GifApplication.h"
#include "gifmux/GifFile.h"
#include "gifmux/GifFormat.h"
#include "gifmux/GifGraphicControl.h"
#include "gifmux/GifImageDescriptor.h"
#include "support/FrameClock.h"
#include "tests/windows/gifencoder/EncoderTestSupport.h"
#include "tests/windows/gifmux/MuxTestSupport.h"
#include "tools/host/FramePushSource.h"

namespace {

const DWORD kCompletionTimeoutMs = 20000;
const int kWidth = 48, kHeight = 36, kFrames = 7;

TEST(GifFrameEncoderGraph, EncodesEveryFrameIntoOneAnimationOnTheVideosClock) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.OutVoid()),
              S_OK);
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, control.OutVoid()), S_OK);
    ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, events.OutVoid()), S_OK);

    // A square moving over a still background, bottom-up as a splitter
    // delivers it, at 30 frames a second.
    std::vector<FrameBytes> frames;
    for (int i = 0; i < kFrames; ++i) {
      Pixels picture = WithRectangle(TestPicture(kWidth, kHeight, 7), kWidth, 4 * i, 10, 4 * i + 8, 18, 0xFFFFFF00);
      frames.push_back(Flipped(picture, kWidth, kHeight));
    }
    CFrameClock clock;
    ASSERT_TRUE(CFrameClock::FromRate("30", &clock));
    ComPtr<IBaseFilter> source, encoder, mux, writer;
    Hold(new CFramePushSource(VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, kWidth, kHeight, 333333), frames, clock),
         &source);
    HRESULT hr = S_OK;
    ASSERT_EQ(CGifFrameEncoderFilter::CreateInstance(nullptr, &hr)->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                                                                encoder.OutVoid()),
              S_OK);
    ASSERT_EQ(CAnimatedGifMuxFilter::CreateInstance(nullptr, &hr)->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                                                               mux.OutVoid()),
              S_OK);
    ComPtr<IAnimatedGifLoop> loop;
    ASSERT_EQ(mux->QueryInterface(IID_IAnimatedGifLoop, loop.OutVoid()), S_OK);
    ASSERT_EQ(loop->SetLoop(1), S_OK);
    CTempFile output;
    Hold(new CStreamWriterFilter(), &writer);
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(writer->QueryInterface(IID_IFileSinkFilter, sink.OutVoid()), S_OK);
    ASSERT_EQ(sink->SetFileName(output.Path().c_str(), nullptr), S_OK);

    const struct {
      IBaseFilter *filter;
      const wchar_t *name;
    } chain[] = {
        {source.Get(), L"Frames"}, {encoder.Get(), L"Encoder"}, {mux.Get(), L"Mux"}, {writer.Get(), L"Writer"}};
    for (const auto &link : chain) ASSERT_EQ(graph->AddFilter(link.filter, link.name), S_OK);
    for (size_t i = 0; i + 1 < 4; ++i) {
      ComPtr<IPin> out, in;
      ASSERT_EQ(graph->ConnectDirect(Pin(chain[i].filter, PINDIR_OUTPUT, &out),
                                     Pin(chain[i + 1].filter, PINDIR_INPUT, &in), nullptr),
                S_OK)
          << i;
    }

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    bool completed = false;
    for (DWORD waited = 0; !completed && waited < kCompletionTimeoutMs; waited += 100) {
      LONG code = 0;
      LONG_PTR first = 0, second = 0;
      if (events->GetEvent(&code, &first, &second, 100) != S_OK) continue;
      EXPECT_NE(code, EC_ERRORABORT) << std::hex << first;
      completed = code == EC_COMPLETE;
      events->FreeEventParams(code, first, second);
    }
    EXPECT_TRUE(completed);
    ASSERT_EQ(control->Stop(), S_OK);

    const Bytes stream = output.Read();
    CGifFile gif;
    ASSERT_TRUE(gif.Parse(stream.data(), static_cast<uint32_t>(stream.size())));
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
  CoUninitialize();
}

}  // namespace
