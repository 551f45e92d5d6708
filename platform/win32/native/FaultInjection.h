// Test seam of the native stand-ins: makes calls fail the way the operating
// system may refuse them, so that callers' failure paths can be exercised.
#pragma once

namespace win32native {

// The next `count` calls of CreateThread fail with ERROR_NOT_ENOUGH_MEMORY.
void FailThreadCreations(int count);

}  // namespace win32native
