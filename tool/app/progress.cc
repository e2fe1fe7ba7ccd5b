#include "app/progress.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/tool_settings.h"

namespace tmx {

void ProgressBegin(UiPort& ui, const std::string& caption, int32_t maximum) {
  ui.progressBegin(caption, maximum);
}

void ProgressStep(UiPort& ui, int32_t value, const std::string& status) {
  ui.progressStep(value, status);
}

void ProgressEnd(UiPort& ui) { ui.progressEnd(); }

namespace {

int32_t Clamp32(double v) {
  if (!(v == v)) return 0;  // NaN
  v = std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                 static_cast<double>(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(v);
}

}  // namespace

void ProgressBarModel::setMin(int32_t min) {
  min_ = min;
  changed_ = true;
}

void ProgressBarModel::setMax(int32_t max) {
  max_ = max;
  changed_ = true;
}

void ProgressBarModel::setValue(int32_t value) {
  // A zero maximum leaves the percentage undefined; the bar then shows nothing.
  percentage_ = max_ == 0 ? 0
                          : Clamp32(RoundHalfEven(static_cast<double>(value) * 100.0 / max_ + min_));
  ++redraws_;
}

int32_t ProgressBarModel::value() const {
  double v = static_cast<double>(percentage_) / 100.0 * max_;
  if (min_ > 0) v /= min_;
  return Clamp32(RoundHalfEven(v));
}

int32_t ProgressBarModel::drawnPercentage() const { return std::clamp(percentage_, 0, 100); }

}  // namespace tmx
