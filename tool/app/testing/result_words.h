// How a Result ended, in the words a test compares: "ok", "cancelled", "failed", with " told"
// when the person was told and " partly-done" when part of the work went through.
#pragma once

#include <string>

#include "app/result.h"

namespace tmx::testing {

inline std::string Ended(const Result& r) {
  if (r.ok()) return "ok";
  if (r.cancelled()) return "cancelled";
  return std::string("failed") + (r.told() ? " told" : "") + (r.partlyDone() ? " partly-done" : "");
}

}  // namespace tmx::testing
