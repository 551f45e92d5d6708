// The export filter's COM surface: which interfaces it answers, the slot
// order of its own interfaces, defaults and settings, file names, tags and
// property pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/windows/export/ExportTestSupport.h"

namespace {

// Calls the method in `slot` of a COM interface's table, the way a host
// compiled against the published slot order does.
template <class... Args>
HRESULT CallSlot(IUnknown *object, int slot, Args... args) {
  using Method = HRESULT(STDMETHODCALLTYPE *)(IUnknown *, Args...);
  // A COM interface pointer points at a pointer to its method table. Slots 0 to 2 are those of
  // IUnknown, so an interface derived straight from it has its first own method in slot 3.
  void **table = *reinterpret_cast<void ***>(object);
  // The object goes first, as the hidden this argument. The signature is built from the types of
  // the arguments passed and nothing checks it against the real method, which is why callers write
  // LONG{55} and not a bare 55.
  return reinterpret_cast<Method>(table[slot])(object, args...);
}

class ExportFilterSurface : public ExportFilterTest {
 protected:
  // The returned pointer is borrowed: *out owns the reference and must outlive its use. A failed
  // query is recorded but does not end the test.
  IUnknown *Interface(REFIID iid, ComPtr<IUnknown> *out) {
    EXPECT_EQ(base_->QueryInterface(iid, out->OutVoid()), S_OK);
    return out->Get();
  }
};

TEST_F(ExportFilterSurface, AnswersItsInterfacesAndNothingElse) {
  struct Case {
    const char *name;
    IID iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {"IBaseFilter", IID_IBaseFilter, S_OK},
      {"IFileSinkFilter", IID_IFileSinkFilter, S_OK},
      {"IMediaSeeking", IID_IMediaSeeking, S_OK},
      {"IMediaPosition", IID_IMediaPosition, S_OK},
      {"IQuickTimeExportSettings", IID_IQuickTimeExportSettings, S_OK},
      {"IVideoCodecSettings", IID_IVideoCodecSettings, S_OK},
      {"IVideoCodecSettings (second IID)", IID_IVideoCodecSettingsAlias, S_OK},
      {"IAudioCodecSettings", IID_IAudioCodecSettings, S_OK},
      {"IProgressPosition", IID_IProgressPosition, S_OK},
      {"ITagWriter", IID_ITagWriter, S_OK},
      {"IStream", IID_IStream, E_NOINTERFACE},
      // Not a renderer: the filter sends no EC_COMPLETE.
      {"IAMFilterMiscFlags", IID_IAMFilterMiscFlags, E_NOINTERFACE},
  };
  for (const Case &c : cases) {
    ComPtr<IUnknown> answer;
    EXPECT_EQ(base_->QueryInterface(c.iid, answer.OutVoid()), c.expected) << c.name;
    // A refused query must also leave the out pointer null, as COM requires, so that a caller
    // testing only the pointer is not misled.
    EXPECT_EQ(static_cast<bool>(answer), c.expected == S_OK) << c.name;
  }
  EXPECT_EQ(base_->QueryInterface(IID_ITagWriter, nullptr), E_POINTER);

  ComPtr<IUnknown> video, alias;
  // Both IIDs have to lead to the same pointer, not merely to two objects that behave alike.
  EXPECT_EQ(Interface(IID_IVideoCodecSettings, &video), Interface(IID_IVideoCodecSettingsAlias, &alias));
}

TEST_F(ExportFilterSurface, ReferencesBalance) {
  // AddRef returns the count after adding. With one holder before, it gives 2; the inner scope
  // must give back whatever it took, and the Release below then returns 1.
  const ULONG before = base_->AddRef();
  {
    // The inner scope matters: these pointers have to let go before the final count is read.
    ComPtr<IUnknown> a, b, c, d;
    Interface(IID_IAudioCodecSettings, &a);
    Interface(IID_IMediaSeeking, &b);
    Interface(IID_IProgressPosition, &c);
    Interface(IID_ITagWriter, &d);
  }
  EXPECT_EQ(base_->Release(), before - 1);
}

TEST_F(ExportFilterSurface, MethodsSitInTheirSlots) {
  ComPtr<IUnknown> settings, video, audio, tags, progress;
  // IQuickTimeExportSettings: SetQuality, GetQuality, SetVideoDataRate,
  // GetVideoDataRate, SetAudioDataRate, GetAudioDataRate.
  IUnknown *s = Interface(IID_IQuickTimeExportSettings, &settings);
  // Each setter gets a different value, so two swapped slots show up as a wrong number in the
  // getters below.
  ASSERT_EQ(CallSlot(s, 3, LONG{55}), S_OK);
  ASSERT_EQ(CallSlot(s, 5, LONG{1000}), S_OK);
  ASSERT_EQ(CallSlot(s, 7, LONG{2000}), S_OK);
  // The setter takes a LONG but the getter writes a single BYTE, so the variable must have that
  // type to match the slot's signature.
  BYTE quality = 0;
  LONG videoRate = 0, audioRate = 0;
  EXPECT_EQ(CallSlot(s, 4, &quality), S_OK);
  EXPECT_EQ(CallSlot(s, 6, &videoRate), S_OK);
  EXPECT_EQ(CallSlot(s, 8, &audioRate), S_OK);
  EXPECT_EQ(quality, 55);
  EXPECT_EQ(videoRate, 1000);
  EXPECT_EQ(audioRate, 2000);

  // IVideoCodecSettings: SetCodec, SetQuality, GetCodec, GetQuality,
  // SetDataRate, GetDataRate.
  IUnknown *v = Interface(IID_IVideoCodecSettingsAlias, &video);
  ASSERT_EQ(CallSlot(v, 3, LONG{0x72617720}), S_OK);
  ASSERT_EQ(CallSlot(v, 4, LONG{66}), S_OK);
  ASSERT_EQ(CallSlot(v, 7, LONG{3000}), S_OK);
  LONG codec = 0;
  EXPECT_EQ(CallSlot(v, 5, &codec), S_OK);
  // quality and videoRate still hold 55 and 1000 from the export settings, so reading 66 and 3000
  // proves that these getters wrote them.
  EXPECT_EQ(CallSlot(v, 6, &quality), S_OK);
  EXPECT_EQ(CallSlot(v, 8, &videoRate), S_OK);
  EXPECT_EQ(codec, 0x72617720);
  EXPECT_EQ(quality, 66);
  EXPECT_EQ(videoRate, 3000);

  // IAudioCodecSettings: SetCodec, SetQuality, GetCodec, GetQuality.
  IUnknown *a = Interface(IID_IAudioCodecSettings, &audio);
  ASSERT_EQ(CallSlot(a, 3, LONG{0x74776F73}), S_OK);
  ASSERT_EQ(CallSlot(a, 4, LONG{77}), S_OK);
  EXPECT_EQ(CallSlot(a, 5, &codec), S_OK);
  // Audio quality is accepted but not kept: after setting 77 the getter reports 0. Starting from
  // 99 shows that the 0 was written and not just left over.
  quality = 99;
  EXPECT_EQ(CallSlot(a, 6, &quality), S_OK);
  EXPECT_EQ(codec, 0x74776F73);
  EXPECT_EQ(quality, 0);

  // ITagWriter: SetTag. IProgressPosition: GetPosition.
  EXPECT_EQ(CallSlot(Interface(IID_ITagWriter, &tags), 3, "TT2", "Title"), S_OK);
  // No sample has been delivered, so the position is 0; starting at -1 proves that it was written.
  double position = -1;
  EXPECT_EQ(CallSlot(Interface(IID_IProgressPosition, &progress), 3, &position), S_OK);
  EXPECT_EQ(position, 0.0);
  // Tags reach the engine when the filter stops, even if it never ran, so the recorder can be read
  // only after this call.
  filter_->Stop();
  ASSERT_EQ(filter_->Recorder()->Tags().Count(), 1);
  EXPECT_STREQ(filter_->Recorder()->Tags().At(0)->Value(), "Title");
}

TEST_F(ExportFilterSurface, SettingsStartAtTheirDefaultsAndAreShared) {
  ComPtr<IQuickTimeExportSettings> settings;
  ComPtr<IVideoCodecSettings> video;
  ComPtr<IAudioCodecSettings> audio;
  ASSERT_EQ(Query(base_.Get(), IID_IQuickTimeExportSettings, &settings), S_OK);
  ASSERT_EQ(Query(base_.Get(), IID_IVideoCodecSettings, &video), S_OK);
  ASSERT_EQ(Query(base_.Get(), IID_IAudioCodecSettings, &audio), S_OK);

  BYTE quality = 0;
  // Every variable starts at something other than its expected default, for example -1 where 0 is
  // expected and 0 where -1 is, so a getter that writes nothing fails.
  LONG videoRate = -1, audioRate = -1, videoCodec = -1, audioCodec = 0;
  EXPECT_EQ(settings->GetQuality(&quality), S_OK);
  EXPECT_EQ(settings->GetVideoDataRate(&videoRate), S_OK);
  EXPECT_EQ(settings->GetAudioDataRate(&audioRate), S_OK);
  EXPECT_EQ(video->GetCodec(&videoCodec), S_OK);
  EXPECT_EQ(audio->GetCodec(&audioCodec), S_OK);
  EXPECT_EQ(quality, 100);
  EXPECT_EQ(videoRate, 0);
  EXPECT_EQ(audioRate, 0);
  EXPECT_EQ(videoCodec, 0);
  EXPECT_EQ(audioCodec, -1);

  // One engine behind both: the pin's quality and rate are the export's.
  EXPECT_EQ(video->SetQuality(300), S_OK);
  EXPECT_EQ(video->SetDataRate(800000), S_OK);
  EXPECT_EQ(settings->GetQuality(&quality), S_OK);
  // Only the low byte of the quality comes back: 300 is 0x12C, and its low byte 0x2C is 44. Values
  // above 255 are neither refused nor clamped.
  EXPECT_EQ(quality, 300 & 0xFF);
  EXPECT_EQ(settings->GetVideoDataRate(&videoRate), S_OK);
  EXPECT_EQ(videoRate, 800000);

  EXPECT_EQ(settings->GetQuality(nullptr), E_POINTER);
  EXPECT_EQ(settings->GetVideoDataRate(nullptr), E_POINTER);
  EXPECT_EQ(settings->GetAudioDataRate(nullptr), E_POINTER);
  EXPECT_EQ(video->GetCodec(nullptr), E_POINTER);
  EXPECT_EQ(video->GetQuality(nullptr), E_POINTER);
  EXPECT_EQ(video->GetDataRate(nullptr), E_POINTER);
  EXPECT_EQ(audio->GetCodec(nullptr), E_POINTER);
  EXPECT_EQ(audio->GetQuality(nullptr), E_POINTER);
}

TEST_F(ExportFilterSurface, FileNames) {
  ComPtr<IFileSinkFilter> sink;
  ASSERT_EQ(Query(base_.Get(), IID_IFileSinkFilter, &sink), S_OK);
  auto current = [&]() {
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE type;
    // The type is filled with junk first, so any field checked below that GetCurFile leaves
    // unwritten is caught.
    std::memset(&type, 0xCD, sizeof type);
    EXPECT_EQ(sink->GetCurFile(&name, &type), S_OK);
    EXPECT_EQ(type.majortype, GUID_NULL);
    EXPECT_EQ(type.cbFormat, 0u);
    EXPECT_EQ(type.pbFormat, nullptr);
    // The marker tells a null pointer from an empty name. The text is copied before the string,
    // which the caller owns, is freed.
    std::wstring text = name ? name : L"<null>";
    CoTaskMemFree(name);
    return text;
  };
  // Before any name is set the answer is S_OK with an empty string, not a failure or a null
  // pointer.
  EXPECT_EQ(current(), L"");

  EXPECT_EQ(sink->SetFileName(L"C:\\out\\movie.flc", nullptr), S_OK);
  EXPECT_EQ(current(), L"C:\\out\\movie.flc");

  // 259 characters and the terminator fill the buffer exactly; one more
  // does not fit and leaves the name as it was.
  const std::wstring longest = L"C:\\" + std::wstring(256, L'a');
  // Three characters of "C:\" and 256 letters make 259. The extra letter below makes 260, or 261
  // with the terminator.
  EXPECT_EQ(sink->SetFileName(longest.c_str(), nullptr), S_OK);
  EXPECT_EQ(current(), longest);
  EXPECT_TRUE(FAILED(sink->SetFileName((longest + L"b").c_str(), nullptr)));
  EXPECT_EQ(current(), longest);

  // A character the ANSI code page lacks would name another file, and so
  // would its best-fit substitute: the fullwidth solidus and reverse
  // solidus become '/' and '\\' in code page 1252, naming a file in another
  // directory.
  if (GetACP() != CP_UTF8) {
    // With UTF-8 as the ANSI code page all of these names can be converted, so there would be
    // nothing to refuse.
    const struct {
      const char *what;
      const wchar_t *name;
    } refused[] = {{"no such character", L"C:\\\x4E2D\x6587.flc"},
                   {"fullwidth solidus", L"C:\\out\xFF0F" L"movie.flc"},
                   {"fullwidth reverse solidus", L"C:\\out\xFF3C" L"movie.flc"}};
    for (const auto &c : refused) {
      SCOPED_TRACE(c.what);
      EXPECT_TRUE(FAILED(sink->SetFileName(c.name, nullptr)));
      // A refused name must not disturb the one already set, so after each refusal the
      // 259-character name is still expected.
      EXPECT_EQ(current(), longest);
    }
  }

  EXPECT_EQ(sink->SetFileName(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(sink->GetCurFile(nullptr, nullptr), E_POINTER);
}

TEST_F(ExportFilterSurface, TagsAccumulateAndGoToTheEngineAtStop) {
  ComPtr<ITagWriter> tags;
  ASSERT_EQ(Query(base_.Get(), IID_ITagWriter, &tags), S_OK);
  EXPECT_EQ(tags->SetTag("TT2", "First"), S_OK);
  EXPECT_EQ(tags->SetTag("TP1", "Artist"), S_OK);
  // Setting a name again replaces its value in place: TT2 stays first in the list and now holds
  // "Second". Names are compared with case, so tt2 below becomes an entry of its own.
  EXPECT_EQ(tags->SetTag("TT2", "Second"), S_OK);
  EXPECT_EQ(tags->SetTag("tt2", "lower"), S_OK);
  // Ignored, and still S_OK.
  EXPECT_EQ(tags->SetTag("", "empty name"), S_OK);
  EXPECT_EQ(tags->SetTag(nullptr, "null name"), S_OK);
  EXPECT_EQ(tags->SetTag("TYE", nullptr), S_OK);
  // An empty value, unlike a null one, is stored: TAL is the fourth pair expected below.
  EXPECT_EQ(tags->SetTag("TAL", ""), S_OK);

  EXPECT_EQ(filter_->Stop(), S_OK);
  const CStringPairList &handed = filter_->Recorder()->Tags();
  // The order is that of each name's first use. The calls with an empty name, a null name or a
  // null value leave no entry.
  const char *expected[][2] = {{"TT2", "Second"}, {"TP1", "Artist"}, {"tt2", "lower"}, {"TAL", ""}};
  ASSERT_EQ(handed.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(handed.At(i)->Name(), expected[i][0]);
    EXPECT_STREQ(handed.At(i)->Value(), expected[i][1]);
  }
}

TEST_F(ExportFilterSurface, PinsAndTheirPropertyPages) {
  struct Case {
    const wchar_t *pin;
    CLSID page;
  };
  const Case cases[] = {{L"Video In", CLSID_VideoCodecPropertyPage}, {L"Audio In", CLSID_AudioCodecPropertyPage}};
  for (const Case &c : cases) {
    IPin *pin = Pin(c.pin);
    ASSERT_NE(pin, nullptr);
    PIN_DIRECTION direction;
    EXPECT_EQ(pin->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT);
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(Query(pin, IID_ISpecifyPropertyPages, &pages), S_OK);
    CAUUID answer = {};
    ASSERT_EQ(pages->GetPages(&answer), S_OK);
    // This is fatal on failure because the next line reads the first element.
    ASSERT_EQ(answer.cElems, 1u);
    EXPECT_EQ(answer.pElems[0], c.page);
    // GetPages allocates the array and leaves the caller to free it.
    CoTaskMemFree(answer.pElems);
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
  }
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(base_->EnumPins(pins.Out()), S_OK);
  // There is room for three though two are expected, so a third pin would be counted. Next then
  // returns S_FALSE for a short answer, which is why count is checked and not its result.
  IPin *found[3] = {};
  ULONG count = 0;
  pins->Next(3, found, &count);
  // Each pin handed out by the enumerator carries a reference to give back.
  for (ULONG i = 0; i < count; ++i) found[i]->Release();
  EXPECT_EQ(count, 2u);
}

}  // namespace
