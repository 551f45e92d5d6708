/*
 * Looks up components by description, opens and closes instances of them, and reads settings from
 * the image and sound compressors. A lookup gives a Component, opening that gives a
 * ComponentInstance, and SCGetInfo and CloseComponent work on the instance. Refusals are checked
 * as closely as successes: a failed lookup gives nullptr, and a bad instance, property type or
 * value pointer gives paramErr. Tests that open instances close them again before they end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/quicktime/QuickTime.h"
#include "tests/quicktime/ExportHelpers.h"

namespace {

TEST(Components, FlcExporterIsFoundByTheEnginesDescriptionOnly) {
  // The last two description fields are flags and their mask: only bits set in the mask are
  // compared, so a mask of 0 accepts the exporter whatever its flags. A zero manufacturer matches
  // too, while a nonzero one has to agree.
  struct Case {
    ComponentDescription looking;
    bool found;
  } cases[] = {
      {{FourCC("spit"), FourCC("FLC "), 0, 0x8000, 0x8000}, true},
      {{FourCC("spit"), FourCC("FLC "), 0, 0, 0}, true},
      {{FourCC("spit"), FourCC("GIFf"), 0, 0x8000, 0x8000}, false},
      {{FourCC("spit"), FourCC("MooV"), 0, 0, 0}, false},
      {{FourCC("spit"), FourCC("FLC "), FourCC("xxxx"), 0, 0}, false},
      {{FourCC("spit"), FourCC("FLC "), 0, 0x4000, 0x4000}, false},  // a flag it lacks
      {{FourCC("eat "), FourCC("FLC "), 0, 0, 0}, false},
  };
  for (const Case &c : cases) {
    Component found = FindNextComponent(nullptr, &c.looking);
    EXPECT_EQ(found != nullptr, c.found) << std::hex << c.looking.componentSubType << " flags "
                                         << c.looking.componentFlagsMask;
    if (found) {
      // Passing the found component resumes the search behind it, so nullptr here means there is
      // no second match.
      EXPECT_EQ(FindNextComponent(found, &c.looking), nullptr) << "only one FLC exporter";
    }
  }
  EXPECT_EQ(FindNextComponent(nullptr, nullptr), nullptr);
}

TEST(Components, WildcardSearchVisitsEveryComponentOnce) {
  ComponentDescription any{};
  int count = 0;
  // Each step resumes from the component just found; a search that restarted at the top would
  // never end this loop.
  for (Component c = FindNextComponent(nullptr, &any); c; c = FindNextComponent(c, &any)) ++count;
  EXPECT_EQ(count, 3);  // the exporter and two standard compressors
  int dummy = 0;
  // The address of a local int is no component, so the search has to end there instead of starting
  // over.
  EXPECT_EQ(FindNextComponent(reinterpret_cast<Component>(&dummy), &any), nullptr);
}

TEST(Components, InstancesOpenAndCloseOnce) {
  ComponentInstance exporter = OpenFlcExporter();
  ComponentInstance image = OpenDefaultComponent(FourCC("scdi"), FourCC("imag"));
  ComponentInstance sound = OpenDefaultComponent(FourCC("scdi"), FourCC("soun"));
  ASSERT_NE(exporter, nullptr);
  ASSERT_NE(image, nullptr);
  ASSERT_NE(sound, nullptr);
  ComponentInstance second = OpenFlcExporter();
  EXPECT_NE(second, exporter) << "each open is a new instance";
  CloseComponent(second);
  EXPECT_EQ(OpenDefaultComponent(FourCC("scdi"), FourCC("vide")), nullptr);
  EXPECT_EQ(OpenComponent(nullptr), nullptr);

  for (ComponentInstance instance : {exporter, image, sound}) {
    EXPECT_EQ(CloseComponent(instance), noErr);
    // The handle passed here has just been closed, so the answer has to come from knowing which
    // instances are open.
    EXPECT_EQ(CloseComponent(instance), paramErr) << "already closed";
  }
  EXPECT_EQ(CloseComponent(nullptr), paramErr);
  EXPECT_EQ(SCGetInfo(image, kSpatialSettingsType, nullptr), paramErr);
}

TEST(StandardCompressors, ReportDefaultSettingsForTheirOwnTypesOnly) {
  ComponentInstance image = OpenDefaultComponent(FourCC("scdi"), FourCC("imag"));
  ComponentInstance sound = OpenDefaultComponent(FourCC("scdi"), FourCC("soun"));

  SCSpatialSettings spatial{};
  ASSERT_EQ(SCGetInfo(image, kSpatialSettingsType, &spatial), noErr);
  EXPECT_EQ(CodecQ(spatial.spatialQuality), kCodecNormalQuality);  // a copy: the field is unaligned
  SCTemporalSettings temporal{};
  ASSERT_EQ(SCGetInfo(image, kTemporalSettingsType, &temporal), noErr);
  EXPECT_EQ(temporal.temporalQuality, kCodecNormalQuality);
  EXPECT_EQ(temporal.frameRate, 0);
  // Starts nonzero so that the 0 expected below must have been written by SCGetInfo.
  SCDataRateSettings rate{1, 2, 3, 4};
  ASSERT_EQ(SCGetInfo(image, kDataRateSettingsType, &rate), noErr);
  EXPECT_EQ(rate.dataRate, 0);

  int16_t channels = 0, bits = 0;
  uint32_t sampleRate = 0;
  ASSERT_EQ(SCGetInfo(sound, kSoundChannelCount, &channels), noErr);
  ASSERT_EQ(SCGetInfo(sound, kSoundSampleSize, &bits), noErr);
  ASSERT_EQ(SCGetInfo(sound, kSoundSampleRate, &sampleRate), noErr);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(bits, 16);
  // The rate is 16.16 fixed point: 44100 << 16 is 2890137600, past the int32_t maximum, hence the
  // unsigned type.
  EXPECT_EQ(sampleRate, 44100u << 16);

  // The video source asks the compressor about every property, with a value
  // as small as the property's own: nothing may be written for the others.
  struct Case {
    ComponentInstance compressor;
    OSType type;
  } refused[] = {{image, kExportPropertyWidth}, {image, kExportPropertyTimeScale},
                 {image, kSoundSampleRate},     {sound, kSpatialSettingsType},
                 {sound, FourCC("what")}};
  for (const Case &c : refused) {
    unsigned char value[32];
    // A known fill shows a stray write anywhere in the 32 bytes, even one of zeros.
    std::memset(value, 0xA5, sizeof value);
    EXPECT_EQ(SCGetInfo(c.compressor, c.type, value), paramErr) << std::hex << c.type;
    for (unsigned char b : value) ASSERT_EQ(b, 0xA5) << std::hex << c.type;
  }

  ComponentInstance exporter = OpenFlcExporter();
  EXPECT_EQ(SCGetInfo(exporter, kSpatialSettingsType, &spatial), paramErr) << "not a compressor";
  EXPECT_EQ(SCGetInfo(nullptr, kSpatialSettingsType, &spatial), paramErr);
  EXPECT_EQ(SCGetInfo(image, kSpatialSettingsType, nullptr), paramErr);
  for (ComponentInstance instance : {image, sound, exporter}) CloseComponent(instance);
}

}  // namespace
