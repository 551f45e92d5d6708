// Fuzzes the GIF parse and the animated stream assembly: any bytes as
// frames, any durations, looping switched on and off, streams finished at
// any point. Every frame's bytes and every finished stream are read back by
// an independent strict walker and compared with what went in.
//
// Input: one byte of settings, then records separated by "#FRAME#"; each
// record is a command byte, a duration (64-bit, 100 ns units; the sample
// starts where the one before it stopped) and the frame's bytes.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gifmux/AnimatedGifWriter.h"
#include "support/ByteBuffer.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/GifStreamWalker.h"

namespace {

const char kSeparator[] = "#FRAME#";

void Check(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "gif assembly check failed: %s\n", what);
  std::abort();
}

// What the graphic control extension must carry for a frame from start to
// stop in a stream that began at origin (100 ns units): the two ends
// rounded to hundredths of a second from the origin, their difference held
// to 0..65535. Worked out in 128 bits, apart from the writer's way.
int ExpectedHundredths(int64_t origin, int64_t start, int64_t stop) {
  auto hundredths = [origin](int64_t t) {
    const __int128 since = static_cast<__int128>(t) - origin + 50000;
    return since >= 0 ? since / 100000 : -((-since + 99999) / 100000);
  };
  const __int128 delay = hundredths(stop) - hundredths(start);
  return delay < 0 ? 0 : delay > 65535 ? 65535 : static_cast<int>(delay);
}

// The table a later frame's image must carry: its own, else the file's.
const std::vector<uint8_t> &TableOf(const CGifStreamWalker &input) {
  const WalkedImage &image = input.images.front();
  return image.localTable.empty() ? input.globalTable : image.localTable;
}

// An extension as the writer puts it out: the format's block sizes, the
// sub-blocks' data as it was; a graphic control's reserved bits cleared and
// its transparent index 0 unless it is transparent, and the frame's delay
// where `hundredths` gives one (>= 0).
WalkedExtension Rewritten(WalkedExtension extension, int hundredths) {
  switch (extension.label) {
    case 0xF9: {
      extension.blockSize = 4;
      extension.terminator = 0;
      const uint8_t packed = extension.fixed[0] & 0x1F;
      extension.fixed[0] = packed;
      if (!(packed & 1)) extension.fixed[3] = 0;
      if (hundredths >= 0) {
        extension.fixed[1] = static_cast<uint8_t>(hundredths);
        extension.fixed[2] = static_cast<uint8_t>(hundredths >> 8);
      }
      break;
    }
    case 0x01: extension.blockSize = 12; break;
    case 0xFF: extension.blockSize = 11; break;
    default: break;
  }
  return extension;
}

// The graphic control a frame without one gets: nothing but the delay.
WalkedExtension AddedGraphicControl(int hundredths) {
  WalkedExtension control;
  control.label = 0xF9;
  control.fixed.assign(4, 0);
  return Rewritten(control, hundredths);
}

WalkedExtension LoopingBlock() {
  WalkedExtension looping;
  looping.label = 0xFF;
  looping.blockSize = 11;
  const char identifier[] = "NETSCAPE2.0";
  looping.fixed.assign(identifier, identifier + 11);
  looping.payload = {0x01, 0x00, 0x00};
  return looping;
}

// The graphic control that applies to the first image: the last one in
// front of it; -1 when there is none.
int FirstImageControl(const CGifStreamWalker &input) {
  int found = -1;
  for (size_t i = 0; i < input.extensions.size() && input.extensions[i].imagesBefore == 0; ++i)
    if (input.extensions[i].label == 0xF9) found = static_cast<int>(i);
  return found;
}

// The first frame's extensions in the stream: the looping block after the
// global table when asked for, then the frame's own in their places but for
// its looping blocks (the loop setting alone decides), the
// first image's graphic control with the delay (others keep theirs); a
// first image without one gets one right in front of it.
std::vector<WalkedExtension> FirstFrameExtensions(const CGifStreamWalker &input, bool loop, int hundredths) {
  std::vector<WalkedExtension> expected;
  if (loop && !input.globalTable.empty()) expected.push_back(LoopingBlock());
  const int control = FirstImageControl(input);
  bool added = control >= 0;
  for (size_t i = 0; i < input.extensions.size(); ++i) {
    const WalkedExtension &extension = input.extensions[i];
    if (extension.IsLoopingBlock()) continue;
    if (!added && extension.imagesBefore > 0) {
      expected.push_back(AddedGraphicControl(hundredths));
      added = true;
    }
    expected.push_back(Rewritten(extension, static_cast<int>(i) == control ? hundredths : -1));
  }
  if (!added) expected.push_back(AddedGraphicControl(hundredths));
  return expected;
}

// A later frame's one graphic control: its first image's, or an added one.
WalkedExtension LaterFrameControl(const CGifStreamWalker &input, int hundredths) {
  const int control = FirstImageControl(input);
  return control >= 0 ? Rewritten(input.extensions[control], hundredths) : AddedGraphicControl(hundredths);
}

void CheckSameImage(const WalkedImage &written, const WalkedImage &read, const std::vector<uint8_t> &table) {
  Check(written.left == read.left && written.top == read.top && written.width == read.width &&
            written.height == read.height && written.interlaced == read.interlaced,
        "image descriptor changed");
  Check(written.lzwCodeSize == read.lzwCodeSize, "LZW code size changed");
  Check(written.payload == read.payload, "image data changed");
  Check(written.localTable == table, "wrong colour table on the image");
}

class CStreamCheck {
 public:
  void Frame(const uint8_t *frame, size_t size, const ByteBuffer &out, bool written, bool first, bool loop,
             int64_t start, int64_t stop) {
    CGifStreamWalker input;
    const bool isGif = input.WalkFile(frame, size);
    if (!written) {
      Check(out.Size() == 0, "a skipped frame left bytes");
      // A GIF with an image is never skipped.
      Check(!isGif || input.images.empty(), "a frame with a complete image was skipped");
      return;
    }
    Check(isGif && !input.images.empty(), "a frame without an image was written");
    if (first) origin_ = start;
    const int delay = ExpectedHundredths(origin_, start, stop);
    CGifStreamWalker output;
    if (first) {
      Check(output.WalkFile(out.Data(), out.Size()), "the first frame has no header");
      Check(output.version89a, "the stream is not GIF89a");
      Check(output.width == input.width && output.height == input.height, "logical screen changed");
      Check(output.globalTable == input.globalTable, "global table changed");
      Check(output.loopBlocks == (loop && !input.globalTable.empty() ? 1 : 0),
            "looping block missing or unasked");
      Check(output.images.size() == input.images.size(), "images of the first frame lost or added");
      for (size_t i = 0; i < input.images.size(); ++i)
        CheckSameImage(output.images[i], input.images[i], input.images[i].localTable);
      Check(output.graphicControls == input.graphicControls + (FirstImageControl(input) < 0 ? 1 : 0),
            "graphic control extensions of the first frame");
      const uint8_t resolution = input.screenPacked & 0x70;
      const uint8_t table = input.globalTable.empty() ? 0 : 0x80 | (input.screenPacked & 0x0F);
      Check(output.screenPacked == (resolution | table), "screen descriptor's packed byte changed");
      Check(output.background == input.background, "background index changed");
      Check(output.aspect == (input.aspect ? input.aspect : 49), "aspect ratio changed");  // 49: 1.0
      std::vector<WalkedExtension> expected = FirstFrameExtensions(input, loop, delay);
      Check(output.extensions == expected, "extension blocks of the first frame changed");
    } else {
      output.WalkBlocks(out.Data(), out.Size());
      Check(output.images.size() == 1 && output.graphicControls == 1 && output.loopBlocks == 0,
            "a later frame is not one graphic control and one image");
      CheckSameImage(output.images.front(), input.images.front(), TableOf(input));
      std::vector<WalkedExtension> expected = {LaterFrameControl(input, delay)};
      Check(output.extensions == expected, "a later frame's graphic control changed");
    }
    Check(output.end == CGifStreamWalker::kEndOfBytes && output.endOffset == out.Size(),
          "frame bytes do not end with a complete block");
    images_ += output.images.size();
    stream_.insert(stream_.end(), out.Data(), out.Data() + out.Size());
  }

  void Finish(const ByteBuffer &trailer) {
    stream_.insert(stream_.end(), trailer.Data(), trailer.Data() + trailer.Size());
    if (images_ == 0) {
      Check(stream_.size() == 1 && stream_[0] == 0x3B, "an empty stream is not the trailer alone");
    } else {
      CGifStreamWalker whole;
      Check(whole.WalkFile(stream_.data(), stream_.size()), "the stream has no header");
      Check(whole.end == CGifStreamWalker::kTrailer && whole.endOffset == stream_.size(),
            "the stream does not end with its trailer");
      Check(whole.images.size() == images_, "images of the stream lost");
    }
    stream_.clear();
    images_ = 0;
  }

 private:
  std::vector<uint8_t> stream_;
  size_t images_ = 0;
  int64_t origin_ = 0;  // the start of the stream's first frame
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CFuzzInput input(data, size);
  CAnimatedGifWriter writer;
  writer.SetLoop(input.Byte() & 1);
  CStreamCheck check;
  ByteBuffer out;
  int64_t clock = 0;
  while (!input.Empty()) {
    const uint8_t *record = nullptr;
    const size_t length = input.TakeUntil(kSeparator, &record);
    CFuzzInput fields(record, length);
    const uint8_t command = fields.Byte();
    const int64_t ticks = fields.I64();
    const size_t header = length < 9 ? length : 9;
    // A copy of exactly the frame's size, so that reading past it is caught.
    std::vector<uint8_t> frame(record + header, record + length);
    if (command & 0x80) writer.SetLoop(static_cast<int32_t>(command << 1));  // low 8 bits: 0 or 2..0xFE
    if (command & 0x40) {
      ByteBuffer trailer;
      writer.Finish(trailer);
      check.Finish(trailer);
    }
    const bool first = !writer.FirstFrameWritten();
    const bool loop = writer.GetLoop() != 0;
    // Each sample starts where the last one stopped; durations may be
    // negative and the clock may wrap.
    const int64_t start = clock;
    clock = static_cast<int64_t>(static_cast<uint64_t>(clock) + static_cast<uint64_t>(ticks));
    const uint8_t *bytes = frame.empty() ? nullptr : frame.data();
    const bool written = writer.AddFrame(bytes, static_cast<uint32_t>(frame.size()), out, start, clock);
    check.Frame(bytes, frame.size(), out, written, first, loop, start, clock);
  }
  ByteBuffer trailer;
  writer.Finish(trailer);
  check.Finish(trailer);
  return 0;
}
