// Writes VU object files in the layout the console's loader reads: a .data section with its
// symbols, the relocations of the DMA address words in it, and the microprogram id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mkflower {

class VuObjectWriter {
  public:
    // Appends bytes to .data at the next multiple of align; returns their offset.
    uint64_t append(std::span<const uint8_t> bytes, std::size_t align = 16);
    // Appends zero bytes; returns their offset.
    uint64_t reserve(std::size_t bytes, std::size_t align = 16);

    std::vector<uint8_t>& data() { return data_; }

    // A named symbol of .data.
    void addSymbol(const std::string& name, uint64_t offset, uint64_t size);

    // The 32-bit word at wordOffset holds, once loaded, the address of .data + targetOffset.
    void addAddress32(uint64_t wordOffset, uint64_t targetOffset);

    // Writes a DMA tag at offset (16 bytes reserved by the caller). When target is given its
    // address word is relocated to point there.
    static constexpr uint64_t kNoTarget = ~uint64_t{0};
    void putTag(uint64_t offset, uint32_t qwc, uint32_t id, uint64_t target, uint32_t vif0,
                uint32_t vif1);
    // Appends a tag; returns its offset.
    uint64_t appendTag(uint32_t qwc, uint32_t id, uint64_t target, uint32_t vif0, uint32_t vif1);

    void setProgram(uint32_t id) { programId_ = id; }

    // The whole ELF file.
    std::vector<uint8_t> bytes() const;

  private:
    struct Symbol {
        std::string name;
        uint64_t offset, size;
    };
    struct Reloc {
        uint64_t at, target;
    };
    std::vector<uint8_t> data_;
    std::vector<Symbol> symbols_;
    std::vector<Reloc> relocs_;
    uint32_t programId_ = 0;
};

}  // namespace mkflower
