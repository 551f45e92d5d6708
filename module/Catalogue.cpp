// The module's catalogue: the class-factory table and the registration data
// of its filters and their property pages, which the base classes' factory
// and registration read. Pages have no filter data: only their COM keys.
#include "animux/AnimatedGifInterfaces.h"
#include "animux/GifFrameEncoderInterfaces.h"
#include "gifencoder/GifFrameEncoderFilter.h"
#include "gifencoder/GifFrameEncoderPropertyPage.h"
#include "gifmux/AnimatedGifMuxFilter.h"
#include "gifmux/AnimatedGifMuxPropertyPage.h"
#include "platform/dshow/base/FactoryTemplate.h"
#include "qtexport/AudioCodecPropertyPage.h"
#include "qtexport/QuickTimeExportFilter.h"
#include "qtexport/VideoCodecPropertyPage.h"

namespace {

// One entry for every video input pin of the module: any video subtype.
const AMOVIESETUP_MEDIATYPE kAnyVideo = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_MEDIATYPE kAnyType = {&MEDIATYPE_NULL, &MEDIASUBTYPE_NULL};

const AMOVIESETUP_PIN kAnimatedGifMuxPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyVideo},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyType},
};

const AMOVIESETUP_FILTER kAnimatedGifMuxSetup = {
    &CLSID_AnimatedGifMux, L"Norvane Animated Gif Mux", MERIT_DO_NOT_USE,
    sizeof(kAnimatedGifMuxPins) / sizeof(kAnimatedGifMuxPins[0]), kAnimatedGifMuxPins};

// For the filter mapper only: at run time the filter has "Video In" and
// "Audio In".
const AMOVIESETUP_PIN kQuickTimeExportPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyVideo},
};

const AMOVIESETUP_FILTER kQuickTimeExportSetup = {
    &CLSID_QuickTimeExport, L"Norvane QT FLC Export", MERIT_DO_NOT_USE,
    sizeof(kQuickTimeExportPins) / sizeof(kQuickTimeExportPins[0]), kQuickTimeExportPins};

const AMOVIESETUP_MEDIATYPE kRgb32Video = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32};
const AMOVIESETUP_MEDIATYPE kGifFrames = {&MEDIATYPE_Video, &MEDIASUBTYPE_GifFrame};

const AMOVIESETUP_PIN kGifFrameEncoderPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kRgb32Video},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kGifFrames},
};

const AMOVIESETUP_FILTER kGifFrameEncoderSetup = {
    &CLSID_GifFrameEncoder, L"Norvane GIF Frame Encoder", MERIT_DO_NOT_USE,
    sizeof(kGifFrameEncoderPins) / sizeof(kGifFrameEncoderPins[0]), kGifFrameEncoderPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"Norvane Animated Gif Mux", &CLSID_AnimatedGifMux, CAnimatedGifMuxFilter::CreateInstance, nullptr,
     &kAnimatedGifMuxSetup},
    {L"Norvane QT FLC Export", &CLSID_QuickTimeExport, CQuickTimeExportFilter::CreateInstance, nullptr,
     &kQuickTimeExportSetup},
    {L"Norvane GIF Frame Encoder", &CLSID_GifFrameEncoder, CGifFrameEncoderFilter::CreateInstance, nullptr,
     &kGifFrameEncoderSetup},
    {L"Norvane Animated Gif Mux Properties", &CLSID_AnimatedGifMuxPropertyPage,
     CreateComObject<CAnimatedGifMuxPropertyPage>, nullptr, nullptr},
    {L"Norvane QT FLC Export Video In Properties", &CLSID_VideoCodecPropertyPage,
     CreateComObject<CVideoCodecPropertyPage>, nullptr, nullptr},
    {L"Norvane QT FLC Export Audio In Properties", &CLSID_AudioCodecPropertyPage,
     CreateComObject<CAudioCodecPropertyPage>, nullptr, nullptr},
    {L"Norvane GIF Frame Encoder Properties", &CLSID_GifFrameEncoderPropertyPage,
     CreateComObject<CGifFrameEncoderPropertyPage>, nullptr, nullptr},
};

int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
