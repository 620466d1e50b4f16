#include "render/document/resources/oxa_resource.h"
#include <gtest/gtest.h>
