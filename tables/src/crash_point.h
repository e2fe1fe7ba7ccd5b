// Named points inside the engine's multi-step writes where a test may end the process, to show
// that a crash at any of them loses no committed record and leaves an index that is detected
// and rebuilt. Without a hook installed a point costs one pointer test.
#pragma once

namespace tables {

using CrashHook = void (*)(const char* point);
inline CrashHook crashHook = nullptr;

inline void crashPoint(const char* point) {
  if (crashHook) crashHook(point);
}

}  // namespace tables
