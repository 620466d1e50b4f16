// EMFs written through libEMF, an outside writer of the format, for the
// player's tests. Kept in its own file: libEMF brings the Windows names of
// its own headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Scenes by name ("shapes", "mapping", "path", "arcs", "world", "restore"); the frame is 0, 0 .. 5080,
// 2540 hundredths of a millimetre (144 x 72 points). Empty on failure.
std::vector<uint8_t> MakeLibEmfScene(const std::string& scene, const std::string& folder);
