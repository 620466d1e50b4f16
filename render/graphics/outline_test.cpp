#include "render/graphics/outline.h"

#include <gtest/gtest.h>

using namespace KelvGraphics;
