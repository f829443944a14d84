// Layout of our VU object files (flower.elf and test objects), shared by the loader and the
// tool that writes them.
//
// A VU object is a 64-bit little-endian ELF relocatable file:
//   .data       the data that DMA chains read: matrices, models, textures, chains (16-aligned)
//   .rela.data  one entry per 32-bit DMA address word in .data, of type kRelocAddr32 against a
//               symbol of .data: at load the word becomes the loaded address of symbol + addend
//   .vuprog     one VuProgRecord naming the microprogram the chains call with MSCAL
//   .symtab     the object's named symbols (st_value = offset in .data, st_size = bytes)
//   .strtab, .shstrtab
#pragma once

#include <cstdint>

namespace console::vu {

inline constexpr const char* kDataSection = ".data";
inline constexpr const char* kRelaSection = ".rela.data";
inline constexpr const char* kProgSection = ".vuprog";

// Relocation type of .rela.data: the 32-bit word at r_offset = address of symbol + r_addend.
inline constexpr uint32_t kRelocAddr32 = 1;

inline constexpr uint32_t kProgMagic = 0x47505556;  // "VUPG"

struct VuProgRecord {
    uint32_t magic;      // kProgMagic
    uint32_t programId;  // which native microprogram MSCAL runs; kNoProgram for data only
};
static_assert(sizeof(VuProgRecord) == 8);

inline constexpr uint32_t kNoProgram = 0;

}  // namespace console::vu
