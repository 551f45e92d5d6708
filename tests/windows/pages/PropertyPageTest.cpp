// The filters' property pages as a host's property frame drives them, in a
// window of the test's own: each object names its page, the page shows the
// current settings, an edit through its controls makes it dirty, Apply sets
// the value through the filter's interface, and a refused value keeps the
// page dirty with the reason shown and nothing set. A screenshot of each page
// goes to $ANIMUX_ARTIFACTS.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "animux/AnimatedGifInterfaces.h"
#include "animux/GifFrameEncoderInterfaces.h"
#include "animux/QuickTimeExportInterfaces.h"
#include "gifencoder/GifFrameEncoderPropertyPageResources.h"
#include "gifmux/AnimatedGifMuxPropertyPageResources.h"
#include "platform/dshow/base/PropertyPageResources.h"
#include "qtexport/QuickTimePropertyPageResources.h"
#include "tests/windows/common/ScriptedSource.h"
#include "tests/windows/common/TestGraph.h"
#include "tests/windows/common/VideoTypes.h"
#include "tests/windows/common/WindowsTestSupport.h"
#include "tests/windows/export/ExportTestSupport.h"

namespace {

// A host frame's side of the page: what the page told it last.
class CRecordingSite : public IPropertyPageSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
    if (iid != IID_IUnknown && iid != IID_IPropertyPageSite) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IPropertyPageSite *>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override {
    lastStatus_ = flags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLocaleID(LCID *locale) override {
    *locale = LOCALE_USER_DEFAULT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown **container) override {
    *container = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG *) override { return S_FALSE; }

  DWORD lastStatus_ = 0;
  LONG references_ = 1;
};

// The window's picture as a 32-bit BMP file.
bool SaveWindowPicture(HWND window, const std::wstring &path) {
  RECT client = {};
  GetClientRect(window, &client);
  const int width = client.right, height = client.bottom;
  HDC windowDc = GetDC(window);
  HDC memory = CreateCompatibleDC(windowDc);
  HBITMAP bitmap = CreateCompatibleBitmap(windowDc, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
  SelectObject(memory, old);

  BITMAPINFOHEADER header = {};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  std::string pixels(static_cast<size_t>(width) * height * 4, '\0');
  const bool read = GetDIBits(memory, bitmap, 0, height, &pixels[0], reinterpret_cast<BITMAPINFO *>(&header),
                              DIB_RGB_COLORS) == height;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, windowDc);
  if (!read) return false;

  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(header);
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  FILE *out = _wfopen(path.c_str(), L"wb");
  if (!out) return false;
  bool written = std::fwrite(&file, sizeof(file), 1, out) == 1 && std::fwrite(&header, sizeof(header), 1, out) == 1 &&
                 std::fwrite(pixels.data(), pixels.size(), 1, out) == 1;
  return std::fclose(out) == 0 && written;
}

void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

class PropertyPages : public LoadedModuleTest {
 protected:
  void SetUp() override {
    LoadedModuleTest::SetUp();
    frame_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 360, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(frame_, nullptr);
  }

  void TearDown() override {
    if (page_) {
      page_->Deactivate();
      page_->SetObjects(0, nullptr);
      page_->SetPageSite(nullptr);
      page_.Reset();
    }
    // All of the module's objects go before the module.
    graph_.reset();
    source_.Reset();
    exportFilter_.Reset();
    if (frame_) DestroyWindow(frame_);
    LoadedModuleTest::TearDown();
  }

  // Opens the page that object names, from the module's class factory, as
  // a host's frame does: site, objects, activation in the frame's window.
  void Open(IUnknown *object, const wchar_t *title) {
    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_EQ(Query(object, IID_ISpecifyPropertyPages, &specify), S_OK);
    CAUUID pages = {};
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    const CLSID clsid = pages.pElems[0];
    CoTaskMemFree(pages.pElems);

    auto getClassObject = Export<GetClassObjectFunction>("DllGetClassObject");
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(clsid, IID_IClassFactory, factory.OutVoid()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, page_.OutVoid()), S_OK);

    PROPPAGEINFO info = {};
    ASSERT_EQ(page_->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), title);
    CoTaskMemFree(info.pszTitle);
    EXPECT_GT(info.size.cx, 200);
    EXPECT_GT(info.size.cy, 80);

    ASSERT_EQ(page_->SetPageSite(&site_), S_OK);
    ASSERT_EQ(page_->SetObjects(1, &object), S_OK);
    // The frame's client area: the page with a margin, as the screenshot shows it.
    const RECT place = {8, 8, 8 + info.size.cx, 8 + info.size.cy};
    RECT outer = {0, 0, place.right + 8, place.bottom + 8};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(frame_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(page_->Activate(frame_, &place, FALSE), S_OK);
    ASSERT_EQ(page_->Show(SW_SHOW), S_OK);
    dialog_ = GetWindow(frame_, GW_CHILD);
    ASSERT_NE(dialog_, nullptr);
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE) << "showing the settings is no change";
  }

  // What a frame does when another tab shows and this one again.
  void Reactivate() {
    RECT place = {};
    GetWindowRect(dialog_, &place);
    MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT *>(&place), 2);
    ASSERT_EQ(page_->Deactivate(), S_OK);
    ASSERT_EQ(page_->Activate(frame_, &place, FALSE), S_OK);
    ASSERT_EQ(page_->Show(SW_SHOW), S_OK);
    dialog_ = GetWindow(frame_, GW_CHILD);
  }

  std::wstring Text(int control) const {
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog_, control, text, 256);
    return text;
  }

  // What a user's typing does: the edit's text changes and it says so.
  void Type(int control, const wchar_t *text) { SetDlgItemTextW(dialog_, control, text); }

  void Screenshot(const wchar_t *name) {
    const std::wstring directory = ArtifactsDirectory();
    if (directory.empty()) return;
    RedrawWindow(frame_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();
    CreateDirectoryW(directory.c_str(), nullptr);
    EXPECT_TRUE(SaveWindowPicture(frame_, directory + L"\\" + name + L".bmp")) << "screenshot";
  }

  // The export filter's pin of that name, connected to a source of that
  // type when one is given, in a graph of the fixture's.
  void ExportPin(const wchar_t *name, const CMediaType *type, ComPtr<IPin> *pin) {
    ASSERT_EQ(FactoryFilter(CLSID_QuickTimeExport, &exportFilter_), S_OK);
    ASSERT_NE(FindPin(exportFilter_.Get(), name, pin), nullptr);
    if (!type) return;
    graph_.reset(new CTestGraph());
    auto *source = new CScriptedSource(*type, 1 << 16, 0);
    Hold(source, &source_);
    ASSERT_EQ(graph_->Add(source_.Get(), L"Source"), S_OK);
    ASSERT_EQ(graph_->Add(exportFilter_.Get(), L"Export"), S_OK);
    ASSERT_EQ(graph_->Connect(source->OutputPin(), pin->Get(), type), S_OK);
  }

  HWND frame_ = nullptr;
  HWND dialog_ = nullptr;
  CRecordingSite site_;
  ComPtr<IPropertyPage> page_;
  ComPtr<IBaseFilter> exportFilter_;
  ComPtr<IBaseFilter> source_;
  std::unique_ptr<CTestGraph> graph_;
};

TEST_F(PropertyPages, VideoInShowsAndSetsQualityAndDataRateAndShowsTheFrameRate) {
  // 29.97 frames a second from upstream.
  const CMediaType type = Rgb32Type(64, 48, 333667);
  ComPtr<IPin> videoIn;
  ASSERT_NO_FATAL_FAILURE(ExportPin(L"Video In", &type, &videoIn));

  ComPtr<IVideoCodecSettings> settings;
  ASSERT_EQ(Query(videoIn.Get(), IID_IVideoCodecSettings, &settings), S_OK);
  ASSERT_EQ(settings->SetQuality(80), S_OK);
  ASSERT_EQ(settings->SetDataRate(2000000), S_OK);

  ASSERT_NO_FATAL_FAILURE(Open(videoIn.Get(), L"Video In"));
  EXPECT_EQ(Text(IDC_VIDEO_QUALITY), L"80");
  EXPECT_EQ(Text(IDC_VIDEO_DATA_RATE), L"2000000");
  EXPECT_NE(Text(IDC_VIDEO_FRAME_RATE).find(L"29.97 frames a second"), std::wstring::npos)
      << std::string(Text(IDC_VIDEO_FRAME_RATE).begin(), Text(IDC_VIDEO_FRAME_RATE).end());
  Screenshot(L"video-in");

  struct Refusal {
    const char *name;
    const wchar_t *quality, *dataRate, *reasonNames;
  };
  const Refusal refusals[] = {
      {"quality above 100", L"150", L"64000", L"Quality"},
      {"a valid quality beside a negative data rate", L"40", L"-5", L"data rate"},
      {"no number", L"", L"64000", L"Quality"},
      {"a data rate past 32 bits", L"40", L"4294967296", L"data rate"},
  };
  for (const Refusal &r : refusals) {
    Type(IDC_VIDEO_QUALITY, r.quality);
    Type(IDC_VIDEO_DATA_RATE, r.dataRate);
    EXPECT_EQ(page_->IsPageDirty(), S_OK) << r.name;
    EXPECT_TRUE(site_.lastStatus_ & PROPPAGESTATUS_DIRTY) << r.name;
    EXPECT_EQ(page_->Apply(), E_INVALIDARG) << r.name;
    EXPECT_EQ(page_->IsPageDirty(), S_OK) << r.name << ": still to apply";
    EXPECT_NE(Text(IDC_PAGE_REASON).find(r.reasonNames), std::wstring::npos) << r.name;
    BYTE quality = 0;
    LONG dataRate = 0;
    EXPECT_EQ(settings->GetQuality(&quality), S_OK);
    EXPECT_EQ(settings->GetDataRate(&dataRate), S_OK);
    EXPECT_EQ(quality, 80) << r.name << ": nothing set";
    EXPECT_EQ(dataRate, 2000000) << r.name << ": nothing set";
  }
  Screenshot(L"video-in-refused");

  Type(IDC_VIDEO_QUALITY, L"40");
  Type(IDC_VIDEO_DATA_RATE, L"64000");
  EXPECT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  EXPECT_EQ(Text(IDC_PAGE_REASON), L"");
  // Read back through the filter's own settings, as a host would.
  ComPtr<IQuickTimeExportSettings> exportSettings;
  ASSERT_EQ(Query(exportFilter_.Get(), IID_IQuickTimeExportSettings, &exportSettings), S_OK);
  BYTE quality = 0;
  LONG dataRate = 0;
  EXPECT_EQ(exportSettings->GetQuality(&quality), S_OK);
  EXPECT_EQ(exportSettings->GetVideoDataRate(&dataRate), S_OK);
  EXPECT_EQ(quality, 40);
  EXPECT_EQ(dataRate, 64000);
}

TEST_F(PropertyPages, VideoInSaysWhenNoFrameRateIsKnown) {
  ComPtr<IPin> videoIn;
  ASSERT_NO_FATAL_FAILURE(ExportPin(L"Video In", nullptr, &videoIn));
  ASSERT_NO_FATAL_FAILURE(Open(videoIn.Get(), L"Video In"));
  EXPECT_EQ(Text(IDC_VIDEO_QUALITY), L"100");
  EXPECT_EQ(Text(IDC_VIDEO_DATA_RATE), L"0");
  EXPECT_NE(Text(IDC_VIDEO_FRAME_RATE).find(L"not connected"), std::wstring::npos);
}

TEST_F(PropertyPages, AudioInSaysTheSoundIsLeftOutAndShowsTheFormat) {
  const CMediaType type = AudioType(WAVE_FORMAT_PCM, 44100, 2, 16);
  ComPtr<IPin> audioIn;
  ASSERT_NO_FATAL_FAILURE(ExportPin(L"Audio In", &type, &audioIn));

  ASSERT_NO_FATAL_FAILURE(Open(audioIn.Get(), L"Audio In"));
  EXPECT_EQ(Text(IDC_AUDIO_FORMAT), L"PCM, 44100 Hz, 2 channels, 16 bits a sample.");
  Screenshot(L"audio-in");
  EXPECT_EQ(page_->Apply(), S_OK);
}

TEST_F(PropertyPages, TheMuxPageSetsTheLoopAndTheSharedTableAndShowsThePosition) {
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(FactoryFilter(CLSID_AnimatedGifMux, &filter), S_OK);
  ComPtr<IAnimatedGifSharedColorTable> sharing;
  ASSERT_EQ(Query(filter.Get(), IID_IAnimatedGifSharedColorTable, &sharing), S_OK);
  ASSERT_EQ(sharing->SetShareColorTable(1), S_OK);
  ASSERT_NO_FATAL_FAILURE(Open(filter.Get(), L"Animated GIF"));
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_MUX_LOOP), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_MUX_SHARED_TABLE), BST_CHECKED);
  EXPECT_EQ(Text(IDC_MUX_POSITION), L"0.00 s");
  SendDlgItemMessageW(dialog_, IDC_MUX_LOOP, BM_CLICK, 0, 0);
  SendDlgItemMessageW(dialog_, IDC_MUX_SHARED_TABLE, BM_CLICK, 0, 0);
  EXPECT_EQ(page_->IsPageDirty(), S_OK);
  // The edits outlive the dialog until they are applied.
  ASSERT_NO_FATAL_FAILURE(Reactivate());
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_MUX_LOOP), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_MUX_SHARED_TABLE), BST_UNCHECKED);
  EXPECT_EQ(page_->IsPageDirty(), S_OK);
  Screenshot(L"gif-mux");
  EXPECT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  ComPtr<IAnimatedGifLoop> loop;
  ASSERT_EQ(Query(filter.Get(), IID_IAnimatedGifLoop, &loop), S_OK);
  unsigned char flag = 0;
  EXPECT_EQ(loop->GetLoop(&flag), S_OK);
  EXPECT_EQ(flag, 1);
  int share = 1;
  EXPECT_EQ(sharing->GetShareColorTable(&share), S_OK);
  EXPECT_EQ(share, 0);
}

TEST_F(PropertyPages, TheEncoderPageSetsTheQualityAndTheSharedTableAndRefusesAQualityOutOfRange) {
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(FactoryFilter(CLSID_GifFrameEncoder, &filter), S_OK);
  ComPtr<IGifFrameEncoderSettings> settings;
  ASSERT_EQ(Query(filter.Get(), IID_IGifFrameEncoderSettings, &settings), S_OK);
  ASSERT_EQ(settings->SetQuality(90), S_OK);
  ASSERT_NO_FATAL_FAILURE(Open(filter.Get(), L"GIF Frame Encoder"));
  EXPECT_EQ(Text(IDC_ENCODER_QUALITY), L"90");
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_ENCODER_SHARED_TABLE), BST_UNCHECKED);
  Screenshot(L"gif-encoder");

  Type(IDC_ENCODER_QUALITY, L"101");
  SendDlgItemMessageW(dialog_, IDC_ENCODER_SHARED_TABLE, BM_CLICK, 0, 0);
  EXPECT_EQ(page_->Apply(), E_INVALIDARG);
  EXPECT_EQ(page_->IsPageDirty(), S_OK);
  EXPECT_NE(Text(IDC_PAGE_REASON).find(L"0 to 100"), std::wstring::npos);
  LONG quality = 0;
  EXPECT_EQ(settings->GetQuality(&quality), S_OK);
  EXPECT_EQ(quality, 90);
  ComPtr<IGifFrameEncoderSettings2> settings2;
  ASSERT_EQ(Query(filter.Get(), IID_IGifFrameEncoderSettings2, &settings2), S_OK);
  int shared = 1;
  EXPECT_EQ(settings2->GetSharedColorTable(&shared), S_OK);
  EXPECT_EQ(shared, 0) << "nothing is set while a value is refused";

  Type(IDC_ENCODER_QUALITY, L"55");
  // A frame may apply a page it has deactivated (another tab shows).
  ASSERT_EQ(page_->Deactivate(), S_OK);
  EXPECT_EQ(page_->IsPageDirty(), S_OK);
  EXPECT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  EXPECT_EQ(settings->GetQuality(&quality), S_OK);
  EXPECT_EQ(quality, 55);
  EXPECT_EQ(settings2->GetSharedColorTable(&shared), S_OK);
  EXPECT_EQ(shared, 1);
}

// The size, the frame-rate cap and the dither: shown, kept across a
// deactivation (the dither's buttons too), refused out of range or (the
// size) while the filter runs, with nothing set, and applied together.
TEST_F(PropertyPages, TheEncoderPageSetsTheSizeTheCapAndTheDither) {
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(FactoryFilter(CLSID_GifFrameEncoder, &filter), S_OK);
  ComPtr<IGifFrameEncoderSettings3> settings;
  ASSERT_EQ(Query(filter.Get(), IID_IGifFrameEncoderSettings3, &settings), S_OK);
  ASSERT_EQ(settings->SetOutputSize(160, 0), S_OK);
  ASSERT_EQ(settings->SetMaxFrameRate(10, 1), S_OK);
  ASSERT_EQ(settings->SetDither(GIF_FRAME_ENCODER_DITHER_ORDERED), S_OK);
  ASSERT_NO_FATAL_FAILURE(Open(filter.Get(), L"GIF Frame Encoder"));
  EXPECT_EQ(Text(IDC_ENCODER_WIDTH), L"160");
  EXPECT_EQ(Text(IDC_ENCODER_HEIGHT), L"0");
  EXPECT_EQ(Text(IDC_ENCODER_RATE_FRAMES), L"10");
  EXPECT_EQ(Text(IDC_ENCODER_RATE_SECONDS), L"1");
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_ENCODER_DITHER_ORDERED), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_ENCODER_DITHER_NONE), BST_UNCHECKED);
  Screenshot(L"gif-encoder-size-cap-dither");

  auto expectUnchanged = [&] {
    LONG width = 0, height = 0, frames = 0, seconds = 0, dither = 0, quality = 0;
    EXPECT_EQ(settings->GetOutputSize(&width, &height), S_OK);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(settings->GetMaxFrameRate(&frames, &seconds), S_OK);
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(settings->GetDither(&dither), S_OK);
    EXPECT_EQ(dither, GIF_FRAME_ENCODER_DITHER_ORDERED);
    EXPECT_EQ(settings->GetQuality(&quality), S_OK);
    EXPECT_EQ(quality, 100);
  };
  Type(IDC_ENCODER_QUALITY, L"70");
  SendDlgItemMessageW(dialog_, IDC_ENCODER_DITHER_DIFFUSION, BM_CLICK, 0, 0);
  const struct {
    int control;
    const wchar_t *text, *reason;
  } refused[] = {{IDC_ENCODER_WIDTH, L"65536", L"0 to 65535"},
                 {IDC_ENCODER_RATE_FRAMES, L"1000001", L"0 to 1000000"},
                 {IDC_ENCODER_RATE_SECONDS, L"0", L"1 to 1000000"}};
  for (const auto &c : refused) {
    const std::wstring before = Text(c.control);
    Type(c.control, c.text);
    EXPECT_EQ(page_->Apply(), E_INVALIDARG) << c.text;
    EXPECT_NE(Text(IDC_PAGE_REASON).find(c.reason), std::wstring::npos) << Text(IDC_PAGE_REASON);
    expectUnchanged();
    Type(c.control, before.c_str());
  }
  // So is a size whose frames no sample holds, each side in range.
  Type(IDC_ENCODER_WIDTH, L"65535");
  Type(IDC_ENCODER_HEIGHT, L"65535");
  EXPECT_EQ(page_->Apply(), E_OUTOFMEMORY);
  EXPECT_NE(Text(IDC_PAGE_REASON).find(L"too large"), std::wstring::npos) << Text(IDC_PAGE_REASON);
  expectUnchanged();
  Type(IDC_ENCODER_HEIGHT, L"0");
  // A new size while the filter runs is the filter's refusal.
  Type(IDC_ENCODER_WIDTH, L"200");
  ASSERT_EQ(filter->Pause(), S_OK);
  EXPECT_EQ(page_->Apply(), VFW_E_NOT_STOPPED);
  EXPECT_NE(Text(IDC_PAGE_REASON).find(L"stopped"), std::wstring::npos) << Text(IDC_PAGE_REASON);
  expectUnchanged();
  ASSERT_EQ(filter->Stop(), S_OK);

  Type(IDC_ENCODER_HEIGHT, L"90");
  Type(IDC_ENCODER_RATE_FRAMES, L"24000");
  Type(IDC_ENCODER_RATE_SECONDS, L"1001");
  ASSERT_NO_FATAL_FAILURE(Reactivate());
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_ENCODER_DITHER_DIFFUSION), BST_CHECKED) << "kept while inactive";
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_ENCODER_DITHER_ORDERED), BST_UNCHECKED);
  EXPECT_EQ(page_->Apply(), S_OK);
  LONG width = 0, height = 0, frames = 0, seconds = 0, dither = 0, quality = 0;
  EXPECT_EQ(settings->GetOutputSize(&width, &height), S_OK);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 90);
  EXPECT_EQ(settings->GetMaxFrameRate(&frames, &seconds), S_OK);
  EXPECT_EQ(frames, 24000);
  EXPECT_EQ(seconds, 1001);
  EXPECT_EQ(settings->GetDither(&dither), S_OK);
  EXPECT_EQ(dither, GIF_FRAME_ENCODER_DITHER_DIFFUSION);
  EXPECT_EQ(settings->GetQuality(&quality), S_OK);
  EXPECT_EQ(quality, 70);
}

// A host's "Properties": the system's property frame on a thread of its own,
// given the pages the object names.
struct PropertyFrameRun {
  IUnknown *object;
  HRESULT result;
  DWORD threadId;  // CreateThread's
};

DWORD WINAPI RunPropertyFrame(void *argument) {
  auto *run = static_cast<PropertyFrameRun *>(argument);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComPtr<ISpecifyPropertyPages> specify;
  CAUUID pages = {};
  run->result = Query(run->object, IID_ISpecifyPropertyPages, &specify);
  if (SUCCEEDED(run->result)) run->result = specify->GetPages(&pages);
  if (SUCCEEDED(run->result)) {
    run->result = OleCreatePropertyFrame(nullptr, 0, 0, L"GIF Frame Encoder", 1, &run->object, pages.cElems,
                                         pages.pElems, LOCALE_USER_DEFAULT, 0, nullptr);
    CoTaskMemFree(pages.pElems);
  }
  specify.Reset();
  CoUninitialize();
  return 0;
}

struct ControlSearch {
  int control;
  HWND found;
};

BOOL CALLBACK FindControlInWindow(HWND window, LPARAM argument) {
  auto *search = reinterpret_cast<ControlSearch *>(argument);
  if (GetDlgCtrlID(window) == search->control) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindControlInThreadWindows(HWND window, LPARAM argument) {
  EnumChildWindows(window, FindControlInWindow, argument);
  return reinterpret_cast<ControlSearch *>(argument)->found ? FALSE : TRUE;
}

// The control of that ID in a window of the thread now; null when none.
HWND FindControl(DWORD threadId, int control) {
  ControlSearch search = {control, nullptr};
  if (threadId) EnumThreadWindows(threadId, FindControlInThreadWindows, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The control of that ID in a window of the thread, once it shows; null
// when none did within the time a loaded machine may take.
HWND WaitForControl(DWORD threadId, int control) {
  HWND found = nullptr;
  for (int attempt = 0; attempt < 600 && !(found = FindControl(threadId, control)); ++attempt) Sleep(50);
  return found;
}

// Wine's frame neither enables its Apply button nor applies its pages on OK
// (it drops the pages' status changes), so this checks what holds for every
// frame: the registered page opens with the current value, and Cancel sets
// nothing. Apply itself is checked on a window of the test's own above.
TEST_F(PropertyPages, AHostsPropertyFrameOpensTheRegisteredPageAndCancelSetsNothing) {
  // The frame creates the page by CLSID, through the registry of this
  // test's own Wine prefix.
  auto registerServer = Export<RegisterFunction>("DllRegisterServer");
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), S_OK);
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(FactoryFilter(CLSID_GifFrameEncoder, &filter), S_OK);
  ComPtr<IGifFrameEncoderSettings> settings;
  ASSERT_EQ(Query(filter.Get(), IID_IGifFrameEncoderSettings, &settings), S_OK);

  PropertyFrameRun run = {filter.Get(), E_PENDING, 0};
  HANDLE host = CreateThread(nullptr, 0, RunPropertyFrame, &run, 0, &run.threadId);
  ASSERT_NE(host, nullptr);
  HWND quality = WaitForControl(run.threadId, IDC_ENCODER_QUALITY);
  bool ended = false;
  if (quality) {
    // The box exists before the page has filled it in and before the frame
    // shows, and the frame may make its page again as it shows (a loaded
    // machine read the first box empty for half a minute, and a Cancel
    // posted to its gone frame was lost): the box and its frame are found
    // anew until the frame shows the value.
    HWND frame = nullptr;
    wchar_t shown[16] = {};
    for (int attempt = 0; attempt < 600; ++attempt) {
      if (HWND current = FindControl(run.threadId, IDC_ENCODER_QUALITY)) quality = current;
      frame = GetAncestor(quality, GA_ROOT);
      if (frame && IsWindowVisible(frame) && GetWindowTextW(quality, shown, 16)) break;
      Sleep(50);
    }
    EXPECT_STREQ(shown, L"100");
    SetWindowTextW(quality, L"70");
    if (!ArtifactsDirectory().empty()) {
      SaveWindowPicture(frame, ArtifactsDirectory() + L"\\property-frame.bmp");
    }
    for (int attempt = 0; attempt < 60 && !ended; ++attempt) {
      if (HWND current = FindControl(run.threadId, IDC_ENCODER_QUALITY)) frame = GetAncestor(current, GA_ROOT);
      if (frame)
        PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(frame, IDCANCEL)));
      ended = WaitForSingleObject(host, 500) == WAIT_OBJECT_0;
    }
  } else {
    ended = WaitForSingleObject(host, 30000) == WAIT_OBJECT_0;
  }
  if (!ended) TerminateThread(host, 1);
  CloseHandle(host);
  // No registration outlives the test, so that each run starts without.
  EXPECT_EQ(Export<RegisterFunction>("DllUnregisterServer")(), S_OK);
  ASSERT_NE(quality, nullptr) << "the frame showed no page";
  ASSERT_TRUE(ended) << "Cancel did not close the frame";
  EXPECT_EQ(run.result, S_OK);
  LONG applied = 0;
  EXPECT_EQ(settings->GetQuality(&applied), S_OK);
  EXPECT_EQ(applied, 100);
}

TEST_F(PropertyPages, APageRefusesAnObjectWithoutItsSettings) {
  ComPtr<IBaseFilter> mux;
  ASSERT_EQ(FactoryFilter(CLSID_AnimatedGifMux, &mux), S_OK);
  auto getClassObject = Export<GetClassObjectFunction>("DllGetClassObject");
  for (const CLSID &clsid : {CLSID_GifFrameEncoderPropertyPage, CLSID_VideoCodecPropertyPage,
                             CLSID_AudioCodecPropertyPage}) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(clsid, IID_IClassFactory, factory.OutVoid()), S_OK);
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, page.OutVoid()), S_OK);
    IUnknown *object = mux.Get();
    EXPECT_EQ(page->SetObjects(1, &object), E_NOINTERFACE);
  }
}

}  // namespace
