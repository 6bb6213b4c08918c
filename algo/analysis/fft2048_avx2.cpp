// The transforms with eight lanes, for processors with AVX2 (this file alone is compiled for it;
// fft2048.cpp calls it only after asking the processor).
#include "analysis/fft2048.h"
#include "analysis/fft_kernels.h"

namespace qmx::analysis {

const FftKernels& avx2FftKernels() noexcept {
    static const FftKernels kernels{"avx2", &FftStages<8>::naturalToBitReversed, &FftStages<8>::bitReversedToNatural,
                                    &FftStages<8>::upperHalfZeroNaturalToBitReversed};
    return kernels;
}

}  // namespace qmx::analysis
