// What the benchmark's groups share: the A4 pages made in memory and the
// registration of a benchmark named GROUP/CASE/SIDE.
#pragma once

#include "render/graphics/raster.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

// 300 dpi rgb (2480 x 3508: a photograph and lines of text) and 600 dpi
// mono (4960 x 7016).
const KelvGraphics::Raster& BenchRgbPage();
const KelvGraphics::Raster& BenchMonoPage();
void RegisterBench(const std::string& name, std::function<void(benchmark::State&)> run);

// The "codecs" group (codecs_bench.cpp) and its check that our decoders
// give back the pages.
void RegisterCodecs();
void CheckCodecs();
