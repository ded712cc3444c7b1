#include <gtest/gtest.h>

#include "util/LegacyText.h"

namespace {}  // namespace
