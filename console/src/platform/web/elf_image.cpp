// The libelf subset of compat/libelf.h and compat/gelf.h: a 64-bit little-endian ELF image in
// memory, its section headers read once, every offset and size checked against the image.
#include <gelf.h>
#include <libelf.h>

#include <cstring>
#include <memory>
#include <vector>

// One section as handed out by elf_nextscn: a copy of its header taken when the image is opened,
// and a data block filled on the first elf_getdata call and returned by pointer on every later
// one; dataRead records that the block has been filled.
struct Elf_Scn {
    Elf* elf = nullptr;
    std::size_t index = 0;
    Elf64_Shdr header{};
    Elf_Data data{};
    bool dataRead = false;
};

// The caller's image is held by pointer, not copied, so it must outlive the handle. Sections holds
// one entry per header, including null section 0, and owns them all, so section pointers stay
// valid until elf_end.
struct Elf {
    const char* image = nullptr;
    std::size_t size = 0;
    Elf64_Ehdr header{};
    std::size_t stringSection = 0;
    std::vector<std::unique_ptr<Elf_Scn>> sections;
};

namespace {

// The message of the last failure, as elf_errmsg(-1) reports it.
const char* gLastError = "no error";

// Returns nullptr so one statement both keeps the reason for elf_errmsg and returns null from any
// pointer-returning function.
std::nullptr_t failWith(const char* message) {
    gLastError = message;
    return nullptr;
}

// Never adds offset and size, so huge values cannot wrap: in a 200-byte image, offset 100 with
// size 2^64-50 fails because size exceeds the 100 bytes left.
bool inImage(const Elf& elf, uint64_t offset, uint64_t size) {
    return offset <= elf.size && size <= elf.size - offset;
}

// Reads the section header table; false (with the reason kept) when it does not fit the image.
bool readSections(Elf& elf) {
    const Elf64_Ehdr& eh = elf.header;
    if (eh.e_shoff == 0)
        return true;  // no sections at all
    if (eh.e_shentsize != sizeof(Elf64_Shdr)) {
        gLastError = "unexpected section header size";
        return false;
    }
    if (!inImage(elf, eh.e_shoff, sizeof(Elf64_Shdr))) {
        gLastError = "section header table outside the image";
        return false;
    }
    // Header 0 is read even when e_shnum is set, because the name-table index may still live in
    // its sh_link.
    Elf64_Shdr first{};
    std::memcpy(&first, elf.image + eh.e_shoff, sizeof first);
    // Extended numbering: counts that do not fit the ELF header live in section 0.
    const uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
    // Divides instead of multiplying count by the entry size, so a huge count cannot overflow:
    // with e_shoff 64 in a 1024-byte image, at most 15 headers of 64 bytes fit.
    if (count > (elf.size - eh.e_shoff) / sizeof(Elf64_Shdr)) {
        gLastError = "section header table outside the image";
        return false;
    }
    const uint64_t strings = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
    // The name table must be one of the headers; index 0 is accepted only when there are no
    // headers at all.
    if (strings >= count && !(strings == 0 && count == 0)) {
        gLastError = "section name table index out of range";
        return false;
    }
    elf.stringSection = static_cast<std::size_t>(strings);
    elf.sections.reserve(static_cast<std::size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        auto section = std::make_unique<Elf_Scn>();
        section->elf = &elf;
        section->index = static_cast<std::size_t>(i);
        std::memcpy(&section->header, elf.image + eh.e_shoff + i * sizeof(Elf64_Shdr),
                    sizeof(Elf64_Shdr));
        elf.sections.push_back(std::move(section));
    }
    return true;
}

// Copies the index-th fixed-size record out of a block; the count is d_size divided by the record
// size, so a trailing partial record is never read: 100 bytes of 24-byte symbols allow indices 0
// to 3.
template <typename Record>
Record* recordAt(Elf_Data* data, int index, Record* out) {
    if (data == nullptr || out == nullptr || index < 0 || data->d_buf == nullptr)
        return failWith("no such record");
    const std::size_t at = static_cast<std::size_t>(index);
    if (at >= data->d_size / sizeof(Record))
        return failWith("record index out of range");
    std::memcpy(out, static_cast<const char*>(data->d_buf) + at * sizeof(Record), sizeof(Record));
    return out;
}

}  // namespace

extern "C" {

// EV_NONE is a query and gets EV_CURRENT back; every version other than the current one is refused
// with EV_NONE.
unsigned int elf_version(unsigned int version) {
    return version == EV_NONE || version == EV_CURRENT ? EV_CURRENT : EV_NONE;
}

// Magic, class and byte order are checked before any allocation. If the section table does not
// fit, the unique_ptr frees the handle; on success, release hands ownership to the caller until
// elf_end.
Elf* elf_memory(char* image, size_t size) {
    if (image == nullptr || size < sizeof(Elf64_Ehdr))
        return failWith("image too small for an ELF header");
    if (std::memcmp(image, ELFMAG, SELFMAG) != 0)
        return failWith("not an ELF image");
    if (static_cast<unsigned char>(image[EI_CLASS]) != ELFCLASS64 ||
        static_cast<unsigned char>(image[EI_DATA]) != ELFDATA2LSB)
        return failWith("only 64-bit little-endian images are read");
    auto elf = std::make_unique<Elf>();
    elf->image = image;
    elf->size = size;
    std::memcpy(&elf->header, image, sizeof(Elf64_Ehdr));
    if (!readSections(*elf))
        return nullptr;
    return elf.release();
}

int elf_end(Elf* elf) {
    delete elf;  // owned by the caller since elf_memory handed it out
    return 0;
}

// Every non-null handle is reported as ELF, because elf_memory hands out handles only for images
// that pass its ELF checks.
Elf_Kind elf_kind(Elf* elf) {
    return elf != nullptr ? ELF_K_ELF : ELF_K_NONE;
}

// Any nonzero number, -1 included, gives the last recorded message; a later successful call does
// not clear it.
const char* elf_errmsg(int error) {
    return error == 0 ? "no error" : gLastError;
}

// The count includes null section 0, matching the indices elf_ndxscn returns.
int elf_getshdrnum(Elf* elf, size_t* count) {
    if (elf == nullptr || count == nullptr)
        return -1;
    *count = elf->sections.size();
    return 0;
}

int elf_getshdrstrndx(Elf* elf, size_t* index) {
    if (elf == nullptr || index == nullptr)
        return -1;
    *index = elf->stringSection;
    return 0;
}

Elf_Scn* elf_nextscn(Elf* elf, Elf_Scn* section) {
    if (elf == nullptr)
        return nullptr;
    // Section 0 is the null section: iteration starts at 1.
    const std::size_t next = section == nullptr ? 1 : section->index + 1;
    // Passing the last section yields null, so an image with zero or one header yields no
    // sections.
    return next < elf->sections.size() ? elf->sections[next].get() : nullptr;
}

size_t elf_ndxscn(Elf_Scn* section) {
    return section != nullptr ? section->index : SHN_UNDEF;
}

// The block's d_buf points into the caller's image itself. For SHT_NOBITS, d_buf stays null while
// d_size is the header's size, so gelf_getsym and gelf_getrela refuse it. A failed range check
// leaves dataRead false, so each later call checks again.
Elf_Data* elf_getdata(Elf_Scn* section, Elf_Data* data) {
    // One data block per section: asking for the one after it ends the list.
    if (section == nullptr || data != nullptr)
        return nullptr;
    if (!section->dataRead) {
        const Elf64_Shdr& sh = section->header;
        Elf_Data& d = section->data;
        d.d_type = ELF_T_BYTE;
        d.d_version = EV_CURRENT;
        d.d_size = static_cast<std::size_t>(sh.sh_size);
        d.d_align = static_cast<std::size_t>(sh.sh_addralign);
        if (sh.sh_type != SHT_NOBITS) {
            if (!inImage(*section->elf, sh.sh_offset, sh.sh_size))
                return failWith("section outside the image");
            d.d_buf = const_cast<char*>(section->elf->image + sh.sh_offset);
        }
        section->dataRead = true;
    }
    return &section->data;
}

// The section must be a string table lying inside the image, with the offset inside it; memchr
// then searches only the rest of the section, so with size 10 and offset 7 a terminator must lie
// in bytes 7 to 9.
char* elf_strptr(Elf* elf, size_t section, size_t offset) {
    if (elf == nullptr || section >= elf->sections.size())
        return failWith("no such string section");
    const Elf64_Shdr& sh = elf->sections[section]->header;
    if (sh.sh_type != SHT_STRTAB)
        return failWith("not a string section");
    if (!inImage(*elf, sh.sh_offset, sh.sh_size) || offset >= sh.sh_size)
        return failWith("string offset out of range");
    const char* start = elf->image + sh.sh_offset + offset;
    // The string must end inside its section.
    if (std::memchr(start, '\0', static_cast<std::size_t>(sh.sh_size - offset)) == nullptr)
        return failWith("unterminated string");
    return const_cast<char*>(start);
}

GElf_Ehdr* gelf_getehdr(Elf* elf, GElf_Ehdr* header) {
    if (elf == nullptr || header == nullptr)
        return nullptr;
    *header = elf->header;
    return header;
}

GElf_Shdr* gelf_getshdr(Elf_Scn* section, GElf_Shdr* header) {
    if (section == nullptr || header == nullptr)
        return nullptr;
    *header = section->header;
    return header;
}

GElf_Sym* gelf_getsym(Elf_Data* data, int index, GElf_Sym* symbol) {
    return recordAt(data, index, symbol);
}

GElf_Rela* gelf_getrela(Elf_Data* data, int index, GElf_Rela* relocation) {
    return recordAt(data, index, relocation);
}

}  // extern "C"
