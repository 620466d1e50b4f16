#include "render/graphics/raster_color.h"

#include <gtest/gtest.h>

using namespace KelvGraphics;

TEST(Raster, Placeholder)
{
    RasterMono mono;
    EXPECT_TRUE(mono.Create(10, 2, 1));
}
