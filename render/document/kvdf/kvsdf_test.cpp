#include "kvdf/kvsdf.h"

#include <gtest/gtest.h>

TEST(KvSdf, Builds) { KelvSdf::KvSdf sdf; EXPECT_FALSE(sdf.IsOpen()); }
