// The VU object writer: a small ELF64 relocatable writer of our own for our fixed layout.
#include "vuobj_writer.h"

#include <elf.h>

#include <cstring>
#include <stdexcept>

#include "ps2vpu.h"
#include "vu/vuobj_format.h"
#include "wire/dma_tag.h"

namespace mkflower {
namespace {

// Pads with zero bytes until the size is a multiple of align; an align of 1 adds nothing.
void alignTo(std::vector<uint8_t>& v, std::size_t align) {
    while (v.size() % align)
        v.push_back(0);
}

// Appends the raw object bytes of value in host byte order.
template <typename T>
void put(std::vector<uint8_t>& v, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    v.insert(v.end(), p, p + sizeof value);
}

}  // namespace

// Padding comes first, so the returned offset is aligned. For example, at size 20 with align 16 it
// pads to 32 and returns 32.
uint64_t VuObjectWriter::append(std::span<const uint8_t> bytes, std::size_t align) {
    alignTo(data_, align);
    const uint64_t at = data_.size();
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return at;
}

// The reserved bytes are zero. reserve(0) just returns the aligned current end, which callers use
// as the offset of what they append next.
uint64_t VuObjectWriter::reserve(std::size_t bytes, std::size_t align) {
    alignTo(data_, align);
    const uint64_t at = data_.size();
    data_.resize(at + bytes);
    return at;
}

// Symbols are kept in call order, with no check for duplicate names or offsets outside .data.
void VuObjectWriter::addSymbol(const std::string& name, uint64_t offset, uint64_t size) {
    symbols_.push_back({name, offset, size});
}

void VuObjectWriter::addAddress32(uint64_t wordOffset, uint64_t targetOffset) {
    relocs_.push_back({wordOffset, targetOffset});
}

void VuObjectWriter::putTag(uint64_t offset, uint32_t qwc, uint32_t id, uint64_t target,
                            uint32_t vif0, uint32_t vif1) {
    // qwc must fit 16 bits and id 3 bits, and the 16-byte slot must already lie inside .data;
    // otherwise invalid_argument is thrown.
    if (qwc > 0xffff || id > 7 || offset + 16 > data_.size())
        throw std::invalid_argument("bad DMA tag");
    // The address is left 0 here: a target is filled in by the relocation at load time.
    const ps2_dmatag tag =
        console::wire::DmaTag{.qwc = qwc, .id = id, .vif0 = vif0, .vif1 = vif1}.record();
    std::memcpy(data_.data() + offset, &tag, sizeof tag);
    // The tag's address word is bytes 4..7, hence offset + 4.
    if (target != kNoTarget)
        addAddress32(offset + 4, target);
}

uint64_t VuObjectWriter::appendTag(uint32_t qwc, uint32_t id, uint64_t target, uint32_t vif0,
                                   uint32_t vif1) {
    const uint64_t at = reserve(16);
    putTag(at, qwc, id, target, vif0, vif1);
    return at;
}

std::vector<uint8_t> VuObjectWriter::bytes() const {
    using console::vu::kProgMagic;
    using console::vu::kRelocAddr32;
    // The enum values double as section indices, so the headers written below must follow this
    // order.
    enum { kNull, kData, kProg, kRela, kSymtab, kStrtab, kShstrtab, kCount };

    // String tables.
    std::string shstr(1, '\0');
    auto shname = [&](const char* n) {
        const auto at = static_cast<uint32_t>(shstr.size());
        shstr += n;
        shstr += '\0';
        return at;
    };
    const uint32_t names[kCount] = {0,
                                    shname(console::vu::kDataSection),
                                    shname(console::vu::kProgSection),
                                    shname(console::vu::kRelaSection),
                                    shname(".symtab"),
                                    shname(".strtab"),
                                    shname(".shstrtab")};
    std::string str(1, '\0');
    // Every relocation names symbol 1, the .data section symbol, so its addend is an offset from
    // the start of .data.
    std::vector<Elf64_Sym> syms(2);  // the null symbol, then the section symbol of .data
    syms[1].st_info = ELF64_ST_INFO(STB_LOCAL, STT_SECTION);
    syms[1].st_shndx = kData;
    for (const Symbol& s : symbols_) {
        Elf64_Sym e{};
        e.st_name = static_cast<uint32_t>(str.size());
        str += s.name;
        str += '\0';
        e.st_info = ELF64_ST_INFO(STB_GLOBAL, STT_OBJECT);
        e.st_shndx = kData;
        e.st_value = s.offset;
        e.st_size = s.size;
        syms.push_back(e);
    }

    // Space for the ELF header is reserved up front and filled in at the end, once e_shoff is
    // known.
    std::vector<uint8_t> out(sizeof(Elf64_Ehdr));
    Elf64_Shdr sh[kCount] = {};
    // Aligns the output, records the section's offset, size, alignment and name, then copies its
    // bytes in.
    auto place = [&](int index, const void* p, std::size_t n, std::size_t align) {
        alignTo(out, align);
        sh[index].sh_offset = out.size();
        sh[index].sh_size = n;
        sh[index].sh_addralign = align;
        sh[index].sh_name = names[index];
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    place(kData, data_.data(), data_.size(), 16);
    sh[kData].sh_type = SHT_PROGBITS;
    sh[kData].sh_flags = SHF_ALLOC | SHF_WRITE;

    const console::vu::VuProgRecord prog{kProgMagic, programId_};
    place(kProg, &prog, sizeof prog, 8);
    sh[kProg].sh_type = SHT_PROGBITS;

    std::vector<Elf64_Rela> rela;
    for (const Reloc& r : relocs_)
        rela.push_back({r.at, ELF64_R_INFO(1, kRelocAddr32), static_cast<Elf64_Sxword>(r.target)});
    place(kRela, rela.data(), rela.size() * sizeof(Elf64_Rela), 8);
    sh[kRela].sh_type = SHT_RELA;
    sh[kRela].sh_flags = SHF_INFO_LINK;
    sh[kRela].sh_link = kSymtab;
    sh[kRela].sh_info = kData;
    sh[kRela].sh_entsize = sizeof(Elf64_Rela);

    place(kSymtab, syms.data(), syms.size() * sizeof(Elf64_Sym), 8);
    sh[kSymtab].sh_type = SHT_SYMTAB;
    sh[kSymtab].sh_link = kStrtab;
    // ELF requires local symbols first; indices 0 and 1 are local, so globals start at 2.
    sh[kSymtab].sh_info = 2;  // first global symbol
    sh[kSymtab].sh_entsize = sizeof(Elf64_Sym);

    place(kStrtab, str.data(), str.size(), 1);
    sh[kStrtab].sh_type = SHT_STRTAB;
    place(kShstrtab, shstr.data(), shstr.size(), 1);
    sh[kShstrtab].sh_type = SHT_STRTAB;

    // The section header table follows all section data, aligned to 8.
    alignTo(out, 8);
    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_ident[EI_OSABI] = ELFOSABI_NONE;
    eh.e_type = ET_REL;
    eh.e_machine = EM_NONE;
    eh.e_version = EV_CURRENT;
    eh.e_shoff = out.size();
    eh.e_ehsize = sizeof(Elf64_Ehdr);
    eh.e_shentsize = sizeof(Elf64_Shdr);
    eh.e_shnum = kCount;
    eh.e_shstrndx = kShstrtab;
    for (const Elf64_Shdr& s : sh)
        put(out, s);
    // The header is copied over the reserved bytes last, because e_shoff depends on everything
    // placed before it.
    std::memcpy(out.data(), &eh, sizeof eh);
    return out;
}

}  // namespace mkflower
