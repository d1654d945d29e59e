#pragma once
// The one CPU-level switch of every SIMD kernel (blending, mask transitions, pixel edits): detected once, lowered
// by tests and benchmarks to run the same work on each path.
namespace orvinta {

enum class ESimdLevel { Scalar = 0, Sse2 = 1, Avx2 = 2 };

// The fastest level this CPU runs: Avx2 needs AVX2 and FMA (the pixel edits use both).
ESimdLevel DetectSimdLevel();
// The level the kernels use; SetSimdLevel lowers it (a level above DetectSimdLevel is capped there).
ESimdLevel GetSimdLevel();
void SetSimdLevel(ESimdLevel level);

} // namespace orvinta
