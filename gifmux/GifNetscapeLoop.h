// The NETSCAPE2.0 looping block with loop count 0: repeat for ever.
#pragma once
#include "gifmux/GifApplication.h"

class CGifNetscapeLoop : public CGifApplication {
public:
  CGifNetscapeLoop();
};
