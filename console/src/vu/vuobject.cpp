// Reading our VU object files with libelf, with every offset and size checked before use,
// and mapping their data into low memory with the DMA addresses relocated.
#include "vuobject.h"

#include <gelf.h>
#include <libelf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "vu1.h"
#include "vuobj_format.h"

namespace console::vu {
namespace {

// DMA tags carry 31-bit addresses.
constexpr uint64_t kDmaAddressLimit = uint64_t{1} << 31;
// No object of ours comes near this; a larger claim is a malformed file.
constexpr uint64_t kMaxDataBytes = 256u << 20;

struct ElfHandle {
    Elf* elf = nullptr;
    ~ElfHandle() {
        if (elf)
            elf_end(elf);
    }
};

struct Section {
    Elf_Scn* scn = nullptr;
    GElf_Shdr header{};
    std::size_t index = 0;
};

class Reader {
  public:
    Reader(std::span<const uint8_t> image, std::string* why) : why_(why) {
        bytes_.assign(image.begin(), image.end());
    }

    bool fail(const std::string& reason) {
        if (why_)
            *why_ = reason;
        errno = ENOEXEC;
        return false;
    }

    bool read(std::vector<uint8_t>& data, uint32_t& programId,
              std::map<std::string, VuSymbol, std::less<>>& symbols, std::vector<GElf_Rela>& relocs,
              std::vector<GElf_Sym>& relocSyms);

  private:
    // The ELF header and the section table, every section inside the file.
    bool open();
    bool findSection(const char* name, Section& out);
    Elf_Data* sectionData(const Section& s, const char* what);
    // The steps of read, each after the one before it.
    bool readData(const Section& dataSec, std::vector<uint8_t>& data);
    bool readProgram(const Section& progSec, uint32_t& programId);
    bool readSymbols(const Section& symSec, std::size_t dataIndex, const std::vector<uint8_t>& data,
                     std::map<std::string, VuSymbol, std::less<>>& symbols,
                     std::vector<GElf_Sym>& syms);
    bool readRelocations(std::size_t dataIndex, const std::vector<uint8_t>& data,
                         const std::vector<GElf_Sym>& syms, std::vector<GElf_Rela>& relocs,
                         std::vector<GElf_Sym>& relocSyms);

    std::vector<char> bytes_;
    std::string* why_;
    ElfHandle handle_;
    std::size_t shnum_ = 0;
    std::size_t shstrndx_ = 0;
};

bool Reader::findSection(const char* name, Section& out) {
    Elf_Scn* scn = nullptr;
    while ((scn = elf_nextscn(handle_.elf, scn)) != nullptr) {
        GElf_Shdr sh;
        if (!gelf_getshdr(scn, &sh))
            return false;
        const char* n = elf_strptr(handle_.elf, shstrndx_, sh.sh_name);
        if (n && std::strcmp(n, name) == 0) {
            out = {scn, sh, elf_ndxscn(scn)};
            return true;
        }
    }
    return false;
}

Elf_Data* Reader::sectionData(const Section& s, const char* what) {
    const GElf_Shdr& sh = s.header;
    if (sh.sh_type == SHT_NOBITS || sh.sh_offset > bytes_.size() ||
        sh.sh_size > bytes_.size() - sh.sh_offset) {
        fail(std::string(what) + " lies outside the file");
        return nullptr;
    }
    Elf_Data* d = elf_getdata(s.scn, nullptr);
    if (!d || d->d_size != sh.sh_size || (sh.sh_size && !d->d_buf)) {
        fail(std::string("cannot read ") + what);
        return nullptr;
    }
    return d;
}

bool Reader::read(std::vector<uint8_t>& data, uint32_t& programId,
                  std::map<std::string, VuSymbol, std::less<>>& symbols,
                  std::vector<GElf_Rela>& relocs, std::vector<GElf_Sym>& relocSyms) {
    if (!open())
        return false;
    Section dataSec, progSec, symSec;
    if (!findSection(kDataSection, dataSec))
        return fail("no .data section");
    if (!findSection(kProgSection, progSec))
        return fail("no .vuprog section");
    if (!findSection(".symtab", symSec) || symSec.header.sh_type != SHT_SYMTAB)
        return fail("no symbol table");
    std::vector<GElf_Sym> syms;
    return readData(dataSec, data) && readProgram(progSec, programId) &&
           readSymbols(symSec, dataSec.index, data, symbols, syms) &&
           readRelocations(dataSec.index, data, syms, relocs, relocSyms);
}

bool Reader::open() {
    if (bytes_.size() < EI_NIDENT || std::memcmp(bytes_.data(), ELFMAG, SELFMAG) != 0)
        return fail("not an ELF file");
    if (bytes_[EI_CLASS] != ELFCLASS64 || bytes_[EI_DATA] != ELFDATA2LSB)
        return fail("not a 64-bit little-endian ELF file");
    handle_.elf = elf_memory(bytes_.data(), bytes_.size());
    if (!handle_.elf || elf_kind(handle_.elf) != ELF_K_ELF)
        return fail(std::string("bad ELF header: ") + elf_errmsg(-1));
    GElf_Ehdr eh;
    if (!gelf_getehdr(handle_.elf, &eh))
        return fail("bad ELF header");
    if (elf_getshdrnum(handle_.elf, &shnum_) != 0 ||
        elf_getshdrstrndx(handle_.elf, &shstrndx_) != 0)
        return fail("bad section header table");
    // Every section must lie inside the file, whatever its type.
    for (Elf_Scn* scn = nullptr; (scn = elf_nextscn(handle_.elf, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (!gelf_getshdr(scn, &sh))
            return fail("bad section header");
        if (sh.sh_type != SHT_NOBITS &&
            (sh.sh_offset > bytes_.size() || sh.sh_size > bytes_.size() - sh.sh_offset))
            return fail("a section lies outside the file");
    }
    return true;
}

bool Reader::readData(const Section& dataSec, std::vector<uint8_t>& data) {
    if (dataSec.header.sh_size > kMaxDataBytes)
        return fail(".data is too large");
    Elf_Data* d = sectionData(dataSec, ".data");
    if (!d)
        return false;
    const auto* p = static_cast<const uint8_t*>(d->d_buf);
    data.assign(p, p + d->d_size);
    return true;
}

bool Reader::readProgram(const Section& progSec, uint32_t& programId) {
    Elf_Data* pd = sectionData(progSec, ".vuprog");
    if (!pd)
        return false;
    VuProgRecord prog;
    if (pd->d_size < sizeof prog)
        return fail(".vuprog is too short");
    std::memcpy(&prog, pd->d_buf, sizeof prog);
    if (prog.magic != kProgMagic)
        return fail(".vuprog has a bad magic number");
    if (prog.programId != kNoProgram && !findMicroprogram(prog.programId))
        return fail("unknown microprogram id");
    programId = prog.programId;
    return true;
}

bool Reader::readSymbols(const Section& symSec, std::size_t dataIndex,
                         const std::vector<uint8_t>& data,
                         std::map<std::string, VuSymbol, std::less<>>& symbols,
                         std::vector<GElf_Sym>& syms) {
    Elf_Data* sd = sectionData(symSec, ".symtab");
    if (!sd)
        return false;
    const std::size_t strIndex = symSec.header.sh_link;
    if (strIndex == 0 || strIndex >= shnum_)
        return fail("symbol table without string table");
    syms.resize(sd->d_size / sizeof(Elf64_Sym));
    for (std::size_t i = 0; i < syms.size(); ++i) {
        GElf_Sym& s = syms[i];
        if (!gelf_getsym(sd, static_cast<int>(i), &s))
            return fail("bad symbol");
        if (s.st_shndx != dataIndex)
            continue;
        if (s.st_value > data.size() || s.st_size > data.size() - s.st_value)
            return fail("a symbol lies outside its section");
        if (s.st_name == 0 || GELF_ST_TYPE(s.st_info) == STT_SECTION)
            continue;
        const char* name = elf_strptr(handle_.elf, strIndex, s.st_name);
        if (!name)
            return fail("a symbol name lies outside the string table");
        symbols[name] = {s.st_value, s.st_size};
    }
    return true;
}

bool Reader::readRelocations(std::size_t dataIndex, const std::vector<uint8_t>& data,
                             const std::vector<GElf_Sym>& syms, std::vector<GElf_Rela>& relocs,
                             std::vector<GElf_Sym>& relocSyms) {
    Section relSec;
    if (!findSection(kRelaSection, relSec))
        return true;  // an object without addresses to relocate
    if (relSec.header.sh_type != SHT_RELA)
        return fail(".rela.data is not SHT_RELA");
    Elf_Data* rd = sectionData(relSec, ".rela.data");
    if (!rd)
        return false;
    const std::size_t n = rd->d_size / sizeof(Elf64_Rela);
    relocs.resize(n);
    relocSyms.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        GElf_Rela& r = relocs[i];
        if (!gelf_getrela(rd, static_cast<int>(i), &r))
            return fail("bad relocation");
        const uint64_t symIndex = GELF_R_SYM(r.r_info);
        if (GELF_R_TYPE(r.r_info) != kRelocAddr32)
            return fail("unknown relocation type");
        if (symIndex >= syms.size() || syms[symIndex].st_shndx != dataIndex)
            return fail("a relocation names a symbol outside .data");
        if (r.r_offset % 4 != 0 || r.r_offset > data.size() || data.size() - r.r_offset < 4)
            return fail("a relocation lies outside .data");
        relocSyms[i] = syms[symIndex];
        const int64_t target = static_cast<int64_t>(relocSyms[i].st_value) + r.r_addend;
        if (target < 0 || static_cast<uint64_t>(target) > data.size())
            return fail("a relocation points outside .data");
    }
    return true;
}

}  // namespace

std::unique_ptr<VuObject> VuObject::load(std::span<const uint8_t> image, std::string* why) {
    static const bool libelfReady = elf_version(EV_CURRENT) != EV_NONE;
    if (!libelfReady) {
        if (why)
            *why = "libelf is unusable";
        errno = ENOSYS;
        return nullptr;
    }
    std::vector<uint8_t> data;
    uint32_t programId = 0;
    std::map<std::string, VuSymbol, std::less<>> symbols;
    std::vector<GElf_Rela> relocs;
    std::vector<GElf_Sym> relocSyms;
    std::unique_ptr<VuObject> obj(new VuObject);
    {
        Reader reader(image, why);
        if (!reader.read(data, programId, symbols, relocs, relocSyms))
            return nullptr;
    }

    // The data goes below 2 GiB so that a DMA tag's 31-bit address reaches all of it. After
    // it come kSymbolRoom zeroed bytes, so that a program may take a whole image or write a
    // whole matrix at any symbol, even one at the very end of the data, and then a page that
    // faults on any access.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t usable = (data.size() + kSymbolRoom + page - 1) / page * page;
    const std::size_t mapped = usable + page;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_32BIT
    flags |= MAP_32BIT;
#endif
    void* mem = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mem == MAP_FAILED) {
        if (why)
            *why = "no memory below 2 GiB for its data";
        errno = ENOMEM;
        return nullptr;
    }
    if (reinterpret_cast<uintptr_t>(mem) + mapped > kDmaAddressLimit ||
        mprotect(static_cast<uint8_t*>(mem) + usable, page, PROT_NONE) != 0) {
        munmap(mem, mapped);
        if (why)
            *why = "no memory below 2 GiB for its data";
        errno = ENOMEM;
        return nullptr;
    }
    obj->base_ = static_cast<uint8_t*>(mem);
    obj->size_ = data.size();
    obj->mapped_ = mapped;
    obj->programId_ = programId;
    obj->symbols_ = std::move(symbols);
    if (!data.empty())
        std::memcpy(obj->base_, data.data(), data.size());
    for (std::size_t i = 0; i < relocs.size(); ++i) {
        const uint64_t target = relocSyms[i].st_value + relocs[i].r_addend;
        const uint32_t addr =
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(obj->base_) + target);
        std::memcpy(obj->base_ + relocs[i].r_offset, &addr, 4);
    }
    return obj;
}

VuObject::~VuObject() {
    if (base_)
        munmap(base_, mapped_);
}

void* VuObject::symbol(const std::string& name) const {
    auto it = symbols_.find(name);
    return it == symbols_.end() ? nullptr : base_ + it->second.offset;
}

bool VuObject::contains(uint64_t addr, uint64_t bytes) const {
    const uint64_t start = reinterpret_cast<uintptr_t>(base_);
    return addr >= start && addr - start <= size_ && bytes <= size_ - (addr - start);
}

}  // namespace console::vu
