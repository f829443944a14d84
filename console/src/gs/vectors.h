// The widest vectors the GS's pixel loops may use. The loops are compiled for every instruction
// set of the platform and the widest one the processor runs is taken; holding them to narrower
// vectors draws the same bits, more slowly: it shows what a machine with narrower vectors (an
// ARM board, the page's 128-bit SIMD) gets from the same loops on this processor.
#pragma once

namespace console::gs {

enum class Vectors {
    kWidest,     // the widest the processor runs (AVX-512 on x86 where it has it)
    kAtMost256,  // AVX2 at most
    kAtMost128,  // SSE4, NEON or SIMD128
    kEmulated,   // Highway's portable 128-bit form in plain integer code
};

// Highway picks the loops' instruction set once for the whole process, so this holds for every
// GS in it, from the next drawing state on. A build compiled for one instruction set (the page,
// the ARM check) has nothing to choose from and ignores it.
void limitVectors(Vectors vectors);

}  // namespace console::gs
