#pragma once
#include "support/log_capture.h"

namespace dorva::feedback::testing {
using dorva::testing::LogCapture;
}  // namespace dorva::feedback::testing
