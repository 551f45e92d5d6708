// A strict, independent reading of an FLC file for the fuzz checks: the
// header agrees with the file, every frame chunk and sub-chunk lies inside
// it, every picture decodes to exactly its size, and the ring frame leads
// from the last picture back to the first. It also keeps what each frame
// that changes the picture shows, in colours, for the pictures' check.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CFlcFileCheck {
 public:
  // True when the file is whole and sound; otherwise `error` says why.
  bool Check(const std::vector<uint8_t> &file);

  // A frame with a picture or colour chunk, and what it shows then: RGB,
  // top-down. Frames without chunks show the one before.
  struct Shown {
    int frame;  // from 0
    std::vector<uint8_t> rgb;
  };

  int frames = 0;  // the header's count, the ring frame not included
  int width = 0, height = 0;
  uint32_t speedMs = 0;
  std::vector<Shown> shown;  // in frame order
  std::string error;

 private:
  bool Fail(const std::string &why);
  bool Frame(size_t offset, size_t *next);
  bool Palette(const uint8_t *p, size_t size);
  bool ByteRun(const uint8_t *p, size_t size);
  bool Delta(const uint8_t *p, size_t size);

  void Show(int frame);

  std::vector<uint8_t> picture_;
  uint8_t palette_[256 * 3] = {};
  bool hasPicture_ = false;
  const uint8_t *file_ = nullptr;
  size_t size_ = 0;
};
