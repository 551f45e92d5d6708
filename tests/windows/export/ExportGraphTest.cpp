// The export filter in a graph: when exports start and end, what the file
// holds after Stop, where seeking goes, and how a failed export is
// reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/windows/export/ExportTestSupport.h"

namespace {

const int kWidth = 16, kHeight = 8;
const REFERENCE_TIME kFrame = 400000;  // 25 frames per second
// 40 ms of 44.1 kHz stereo 16-bit PCM.
const LONG kAudioChunkBytes = 1764 * 4;

class ExportGraph : public ExportFilterTest {
 protected:
  void SetUp() override {
    ExportFilterTest::SetUp();
    ASSERT_EQ(Query(base_.Get(), IID_IFileSinkFilter, &sink_), S_OK);
  }

  CScriptedSource *AddVideo(REFERENCE_TIME duration = 0) {
    return ConnectSource(Rgb32Type(kWidth, kHeight, kFrame), kWidth * kHeight * 4, duration, L"Video In");
  }

  CScriptedSource *AddAudio(REFERENCE_TIME duration = 0) {
    return ConnectSource(AudioType(WAVE_FORMAT_PCM, 44100, 2, 16), kAudioChunkBytes, duration, L"Audio In");
  }

  void SetFileName(const std::wstring &name) { ASSERT_EQ(sink_->SetFileName(name.c_str(), nullptr), S_OK); }

  // Frames first to first + count - 1 of a changing picture, each with
  // its 40 ms of audio when an audio source is connected.
  void Send(CScriptedSource *video, CScriptedSource *audio, int first, int count) {
    const std::vector<uint8_t> silence(kAudioChunkBytes, 0);
    for (int i = first; i < first + count; ++i) {
      REFERENCE_TIME start = i * kFrame, stop = start + kFrame;
      if (video) {
        const std::vector<uint8_t> frame = SolidFrame(kWidth, kHeight, 0xFF000000u | (i * 0x0A1B2Cu));
        EXPECT_EQ(video->Send(frame.data(), static_cast<LONG>(frame.size()), &start, &stop), S_OK) << i;
      }
      if (audio) {
        EXPECT_EQ(audio->Send(silence.data(), kAudioChunkBytes, &start, &stop), S_OK) << i;
      }
    }
  }

  ComPtr<IFileSinkFilter> sink_;
};

TEST_F(ExportGraph, PauseFailsWhenNoExportCanStartAndStaysStopped) {
  // Neither a file name nor a connected pin; then a name, no pin.
  EXPECT_EQ(base_->Pause(), E_FAIL);
  SetFileName(directory_.Wide(L"none.flc"));
  EXPECT_EQ(base_->Pause(), E_FAIL);
  FILTER_STATE state;
  EXPECT_EQ(base_->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);

  // A pin, but the name emptied again.
  CScriptedSource *video = AddVideo();
  SetFileName(L"");
  EXPECT_EQ(graph_.Control()->Pause(), E_FAIL);
  graph_.Control()->Stop();
  EXPECT_EQ(base_->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);

  // Stopped, so a retry with a name starts the export.
  SetFileName(directory_.Wide(L"retry.flc"));
  EXPECT_EQ(graph_.Control()->Run(), S_OK);
  Send(video, nullptr, 0, 3);
  EXPECT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_EQ(ReadFlcHeader(directory_.Wide(L"retry.flc")).frames, 3);
}

TEST_F(ExportGraph, OnlyStopToPauseStartsAnExport) {
  CScriptedSource *video = AddVideo();
  SetFileName(directory_.Wide(L"once.flc"));
  EXPECT_EQ(graph_.Control()->Run(), S_OK);
  EXPECT_EQ(filter_->Recorder()->Opens(), 1);
  EXPECT_EQ(graph_.Control()->Pause(), S_OK);
  EXPECT_EQ(graph_.Control()->Run(), S_OK);
  EXPECT_EQ(filter_->Recorder()->Opens(), 1);
  Send(video, nullptr, 0, 4);
  EXPECT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_EQ(ReadFlcHeader(directory_.Wide(L"once.flc")).frames, 4);
}

TEST_F(ExportGraph, TwoExportsInARowIntoOneName) {
  CScriptedSource *video = AddVideo();
  const std::wstring name = directory_.Wide(L"twice.flc");
  FILE *old = _wfopen(name.c_str(), L"wb");
  ASSERT_NE(old, nullptr);
  std::fputs("an older file of the same name", old);
  std::fclose(old);
  SetFileName(name);

  const int runs[] = {6, 3};
  for (int frames : runs) {
    SCOPED_TRACE(frames);
    ASSERT_EQ(graph_.Control()->Run(), S_OK);
    Send(video, nullptr, 0, frames);
    ASSERT_EQ(graph_.Control()->Stop(), S_OK);
    // Complete as soon as Stop has returned.
    const FlcHeader header = ReadFlcHeader(name);
    EXPECT_TRUE(header.valid);
    EXPECT_EQ(header.frames, frames);
    EXPECT_EQ(header.width, kWidth);
    EXPECT_EQ(header.height, kHeight);
    EXPECT_EQ(header.speedMs, 40u);
  }
  EXPECT_EQ(filter_->Recorder()->Opens(), 2);
}

// A file given open is what the next export writes, emptied first, with the
// named file neither deleted nor written; the filter lets go of it by the
// time Stop returns (so that the host can rename it), and the export after
// goes back to the name.
TEST_F(ExportGraph, AGivenFileIsWrittenThroughItsHandleAndNoNameIsTouched) {
  CScriptedSource *video = AddVideo();
  const std::wstring named = directory_.Wide(L"named.flc"), given = directory_.Wide(L"given.flc");
  FILE *old = _wfopen(named.c_str(), L"wb");
  ASSERT_NE(old, nullptr);
  std::fputs("the named file", old);
  std::fclose(old);
  SetFileName(named);
  HANDLE file = CreateFileW(given.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::vector<uint8_t> stale(4096, 0xAB);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, stale.data(), static_cast<DWORD>(stale.size()), &written, nullptr));
  ComPtr<IQuickTimeExportOutputFile> output;
  ASSERT_EQ(Query(base_.Get(), IID_IQuickTimeExportOutputFile, &output), S_OK);
  EXPECT_EQ(output->SetOutputFile(INVALID_HANDLE_VALUE), E_INVALIDARG);
  ASSERT_EQ(output->SetOutputFile(file), S_OK);
  CloseHandle(file);  // the filter keeps its own

  ASSERT_EQ(graph_.Control()->Run(), S_OK);
  Send(video, nullptr, 0, 3);
  ASSERT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_EQ(ReadFlcHeader(given).frames, 3);
  EXPECT_LT(FileBytes(given).size(), stale.size()) << "not emptied first";
  EXPECT_EQ(FileBytes(named), "the named file");
  // Shared with no one who deletes: it moves only once no handle is left.
  const std::wstring moved = directory_.Wide(L"moved.flc");
  EXPECT_TRUE(MoveFileExW(given.c_str(), moved.c_str(), 0)) << GetLastError();

  ASSERT_EQ(graph_.Control()->Run(), S_OK);
  Send(video, nullptr, 0, 2);
  ASSERT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_EQ(ReadFlcHeader(named).frames, 2);
  EXPECT_EQ(ReadFlcHeader(moved).frames, 3);
}

TEST_F(ExportGraph, EndOfStreamOnBothPinsRaisesNoEventAndStopFinishesTheFile) {
  CScriptedSource *video = AddVideo();
  CScriptedSource *audio = AddAudio();
  const std::wstring name = directory_.Wide(L"both.flc");
  SetFileName(name);
  ASSERT_EQ(graph_.Control()->Run(), S_OK);
  Send(video, audio, 0, 10);
  EXPECT_EQ(video->End(), S_OK);
  EXPECT_EQ(audio->End(), S_OK);
  // Long enough for the export to end by itself.
  const auto events = graph_.Events(1500);
  EXPECT_FALSE(HasEvent(events, EC_COMPLETE));
  EXPECT_FALSE(HasEvent(events, EC_ERRORABORT));
  ASSERT_EQ(graph_.Control()->Stop(), S_OK);
  EXPECT_EQ(ReadFlcHeader(name).frames, 10);
}

// An export that cannot write its file is reported as EC_ERRORABORT as soon
// as it ends, before the host stops the graph; one that got no frame writes
// no file and reports nothing, whether its input ended or the host stopped
// it first.
TEST_F(ExportGraph, OnlyAnExportThatCannotWriteItsFileIsReportedAsErrorAbort) {
  struct Case {
    const char *name;
    const wchar_t *file;
    int frames;
    // Whether the inputs end, so that the export ends before Stop.
    bool ended;
    HRESULT reported;  // S_OK: nothing
  };
  const Case cases[] = {
      // One frame: the ones after it may be refused once the failure is known.
      {"missing directory", L"missing\\out.flc", 1, true, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {"no frame at all", L"empty.flc", 0, true, S_OK},
      {"stopped before any frame", L"stopped.flc", 0, false, S_OK},
  };
  CScriptedSource *video = AddVideo();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetFileName(directory_.Wide(c.file));
    ASSERT_EQ(graph_.Control()->Run(), S_OK);
    Send(video, nullptr, 0, c.frames);
    if (c.ended) {
      EXPECT_EQ(video->End(), S_OK);
    }
    if (FAILED(c.reported)) {
      LONG_PTR reported = 0;
      ASSERT_TRUE(graph_.WaitForEvent(EC_ERRORABORT, 5000, &reported));
      EXPECT_EQ(static_cast<HRESULT>(reported), c.reported);
    }
    EXPECT_EQ(graph_.Control()->Stop(), S_OK);
    EXPECT_FALSE(HasEvent(graph_.Events(200), EC_ERRORABORT));
    EXPECT_FALSE(FileExists(directory_.Wide(c.file)));
  }
}

TEST_F(ExportGraph, SeekingGoesToThePinConnectedAtTheFirstQuery) {
  const REFERENCE_TIME audioLength = 70000000, videoLength = 30000000;
  AddAudio(audioLength);
  ComPtr<IMediaSeeking> seeking;
  ASSERT_EQ(Query(base_.Get(), IID_IMediaSeeking, &seeking), S_OK);
  LONGLONG duration = 0;
  EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, audioLength);

  // Bound for the filter's life, even once Video In is connected.
  AddVideo(videoLength);
  ComPtr<IMediaSeeking> again;
  ASSERT_EQ(Query(base_.Get(), IID_IMediaSeeking, &again), S_OK);
  EXPECT_EQ(again->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, audioLength);
  ComPtr<IMediaPosition> position;
  ASSERT_EQ(Query(base_.Get(), IID_IMediaPosition, &position), S_OK);
  REFTIME seconds = 0;
  EXPECT_EQ(position->get_Duration(&seconds), S_OK);
  EXPECT_DOUBLE_EQ(seconds, 7.0);

  // Progress, unlike seeking, follows Video In once it is connected.
  ComPtr<IProgressPosition> progress, videoProgress;
  ASSERT_EQ(Query(base_.Get(), IID_IProgressPosition, &progress), S_OK);
  ASSERT_EQ(Query(Pin(L"Video In"), IID_IProgressPosition, &videoProgress), S_OK);
  EXPECT_EQ(progress.Get(), videoProgress.Get());
}

}  // namespace
