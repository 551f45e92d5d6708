// A name and a value, each an owned zero-terminated narrow text (the
// process's ANSI code page), never null: empty after construction.
#pragma once

class CStringPair {
 public:
  CStringPair();
  virtual ~CStringPair();
  CStringPair(const CStringPair &) = delete;
  CStringPair &operator=(const CStringPair &) = delete;

  // Replace the stored text by a copy of `text` (null stores an empty
  // text). False, with the old text kept, when the copy cannot be made.
  bool SetName(const char *text);
  bool SetValue(const char *text);

  const char *Name() const;
  const char *Value() const;

 private:
  char *name_;   // null stands for the empty text
  char *value_;
};
