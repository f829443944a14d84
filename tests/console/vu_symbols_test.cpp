// vpuobj_open with the game's own __vpu_symtab records: every symbol bound to flower.elf, and
// missing, empty, truncated or malformed objects refused with errno, leaving the globals be.
#include <elf.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "font.h"
#include "machine_scope.h"
#include "main.h"
#include "scene.h"
#include "vu_fixture.h"
#include "vuobj_writer.h"

namespace {

using namespace vutest;

// Global pairs a symbol name with the address of the game global that vpuobj_open should set, seen
// as void** so that one table can hold globals of different pointer types.
struct Global {
    const char* name;
    void** var;
};

// These thirteen records are what the later tests treat as the program's symbols: they check that
// each is bound, and build objects that have all of them, all but one, or one misaligned.
const Global kGlobals[] = {
    {"My_matrix", reinterpret_cast<void**>(&My_matrix)},
    {"My_rot_trans_matrix", reinterpret_cast<void**>(&My_rot_trans_matrix)},
    {"My_light_matrix", reinterpret_cast<void**>(&My_light_matrix)},
    {"My_lcolor_matrix", reinterpret_cast<void**>(&My_lcolor_matrix)},
    {"My_texture1", reinterpret_cast<void**>(&My_texture1)},
    {"My_texture2", reinterpret_cast<void**>(&My_texture2)},
    {"My_cube_start", reinterpret_cast<void**>(&My_cube_start)},
    {"My_torus_start", reinterpret_cast<void**>(&My_torus_start)},
    {"My_ball_start", reinterpret_cast<void**>(&My_ball_start)},
    {"My_wall_start", reinterpret_cast<void**>(&My_wall_start)},
    {"My_dma_start", reinterpret_cast<void**>(&My_dma_start)},
    {"My_dma_next", reinterpret_cast<void**>(&My_dma_next)},
    {"ascii16_texture", reinterpret_cast<void**>(&ascii16_texture)},
};

// Nulling every global before an open lets a test tell a binding made by that open from one left
// over by an earlier test.
void clearGlobals() {
    for (const Global& g : kGlobals)
        *g.var = nullptr;
}

TEST(VuSymbols, EveryRecordIsBoundToItsSymbolBelowTwoGigabytes) {
    clearGlobals();
    VPUFILE* vfd = vpuobj_open(flowerPath().c_str(), 2);
    ASSERT_NE(vfd, nullptr);
    const auto* obj = console::vu::objectOf(vfd);
    for (const Global& g : kGlobals) {
        SCOPED_TRACE(g.name);
        // ASSERT stops at the first unbound record, since the checks below would only repeat the
        // failure.
        ASSERT_NE(*g.var, nullptr);
        EXPECT_EQ(*g.var, obj->symbol(g.name));
        // The address must be 16-byte aligned, below 2^31 so that a 32-bit tag word can hold it,
        // and have 16 bytes inside the object.
        const auto addr = reinterpret_cast<uintptr_t>(*g.var);
        EXPECT_EQ(addr % 16, 0u);
        EXPECT_LT(addr, uintptr_t{1} << 31) << "a DMA tag must be able to hold it";
        EXPECT_TRUE(obj->contains(addr, 16));
    }
    // The chain's model tag points at a model until the game picks one.
    const auto* next = reinterpret_cast<const uint32_t*>(My_dma_next);
    // Word 1 of the My_dma_next tag is the address word that Flower::draw overwrites; straight
    // after the open it must already hold the low 32 bits of My_cube_start.
    EXPECT_EQ(next[1], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(My_cube_start)));
    vpuobj_close(vfd);
}

// Patches applied to a copy of flower.elf.
using Patch = std::function<void(std::vector<uint8_t>&)>;

// The buffer must hold at least sizeof(Elf64_Ehdr) bytes, which the test asserts for the good file
// before any patch runs.
Elf64_Ehdr& header(std::vector<uint8_t>& f) {
    return *reinterpret_cast<Elf64_Ehdr*>(f.data());
}
// Walks e_shnum headers from e_shoff and returns the first of the given type, throwing if there is
// none; it reads the table in place, so it works on the unpatched copy each case starts from.
Elf64_Shdr& section(std::vector<uint8_t>& f, uint32_t type) {
    auto* sh = reinterpret_cast<Elf64_Shdr*>(f.data() + header(f).e_shoff);
    for (int i = 0; i < header(f).e_shnum; ++i)
        if (sh[i].sh_type == type)
            return sh[i];
    throw std::runtime_error("no such section");
}

// Each case patches a fresh copy of flower.elf, writes it to a temporary file and expects null,
// the listed errno and every global still null.
TEST(VuSymbols, BadObjectFilesGiveNullWithErrnoAndLeaveTheGlobals) {
    const std::vector<uint8_t> good = readFile(flowerPath());
    ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
    struct Case {
        const char* name;
        Patch patch;
        int err;
    } const cases[] = {
        {"empty", [](auto& f) { f.clear(); }, ENOEXEC},
        {"header only", [](auto& f) { f.resize(sizeof(Elf64_Ehdr)); }, ENOEXEC},
        {"cut in the data", [](auto& f) { f.resize(f.size() / 2); }, ENOEXEC},
        {"cut before the section headers", [](auto& f) { f.resize(f.size() - 100); }, ENOEXEC},
        {"not ELF", [](auto& f) { f[1] = 'X'; }, ENOEXEC},
        {"32-bit class", [](auto& f) { f[EI_CLASS] = ELFCLASS32; }, ENOEXEC},
        {"section headers past the end", [](auto& f) { header(f).e_shoff = f.size(); }, ENOEXEC},
        {"symbol table outside the file",
         [](auto& f) { section(f, SHT_SYMTAB).sh_offset = 0x7fff0000; }, ENOEXEC},
        {"symbol table longer than the file",
         [](auto& f) { section(f, SHT_SYMTAB).sh_size = f.size(); }, ENOEXEC},
        {"symbol outside its section",
         [](auto& f) {
             // The symbol table is found through its section header and read in place as Elf64_Sym
             // entries.
             auto& st = section(f, SHT_SYMTAB);
             auto* sym = reinterpret_cast<Elf64_Sym*>(f.data() + st.sh_offset);
             // Only the fourth entry is moved; the case relies on the table having at least four.
             sym[3].st_value = 0x7fffffff;
         },
         ENOEXEC},
        {"relocation outside the data",
         [](auto& f) {
             auto& rs = section(f, SHT_RELA);
             // Only the first entry of the first SHT_RELA section is moved, to offset 2^30.
             reinterpret_cast<Elf64_Rela*>(f.data() + rs.sh_offset)->r_offset = 1u << 30;
         },
         ENOEXEC},
        {"unknown microprogram",
         [](auto& f) {
             // .vuprog is the second section: magic, then the program id.
             auto* sh = reinterpret_cast<Elf64_Shdr*>(f.data() + header(f).e_shoff);
             // Index 2 is the second section because index 0 is the ELF null header; flipping
             // every bit of byte 4 changes the program id.
             f[sh[2].sh_offset + 4] ^= 0xff;
         },
         ENOEXEC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.patch(bytes);
        // TempFile unlinks the file when the iteration ends, after the open has read it.
        TempFile file(bytes);
        clearGlobals();
        // errno is cleared first so that a nonzero value can only come from this open.
        errno = 0;
        // The loader's messages are captured to keep the output quiet and then discarded.
        testing::internal::CaptureStderr();
        EXPECT_EQ(vpuobj_open(file.path.c_str(), 2), nullptr);
        EXPECT_EQ(errno, c.err) << std::strerror(errno);
        testing::internal::GetCapturedStderr();
        for (const Global& g : kGlobals)
            EXPECT_EQ(*g.var, nullptr) << g.name;
    }
    errno = 0;
    // A path that cannot be opened gives ENOENT, not the ENOEXEC of a bad object.
    EXPECT_EQ(vpuobj_open("/nonexistent/flower.elf", 2), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(VuSymbols, AnObjectWithoutOneOfTheProgramsSymbolsIsRefused) {
    mkflower::VuObjectWriter w;
    // Every other symbol gets its own 16 bytes, so the missing ascii16_texture is the only reason
    // to refuse.
    for (const Global& g : kGlobals)
        if (std::strcmp(g.name, "ascii16_texture") != 0)
            w.addSymbol(g.name, w.reserve(16), 16);
    TempFile file(w.bytes());
    clearGlobals();
    testing::internal::CaptureStderr();
    EXPECT_EQ(vpuobj_open(file.path.c_str(), 2), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ascii16_texture"), std::string::npos);
    EXPECT_EQ(errno, ENOEXEC);
    // My_matrix was present in the object and still stays null.
    EXPECT_EQ(My_matrix, nullptr) << "nothing is bound unless everything can be";
}

TEST(VuSymbols, AProgramSymbolOffAQuadwordBoundaryIsRefused) {
    mkflower::VuObjectWriter w;
    for (const Global& g : kGlobals) {
        const uint64_t at = w.reserve(32);
        // Each symbol has 32 bytes, so My_matrix at 4 bytes in is off the 16-byte boundary but
        // still inside its own block.
        w.addSymbol(g.name, std::strcmp(g.name, "My_matrix") == 0 ? at + 4 : at, 16);
    }
    TempFile file(w.bytes());
    clearGlobals();
    testing::internal::CaptureStderr();
    EXPECT_EQ(vpuobj_open(file.path.c_str(), 2), nullptr);
    EXPECT_EQ(errno, ENOEXEC);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("My_matrix is not on a quadword boundary"), std::string::npos) << err;
    EXPECT_EQ(My_texture1, nullptr) << "nothing is bound unless everything can be";
}

// An object may put any symbol at the very end of its data. The game still reads a whole
// texture at a texture symbol, writes a whole matrix at a matrix symbol and a tag's address
// word at My_dma_next, and starts chains at the rest: the reads and writes stay in the room
// the object has past its data, and each chain is refused with a message.
TEST(VuSymbols, SymbolsAtTheEndOfTheDataLeaveTheGameRoomForWhatItDoesThere) {
    // The game functions below run on a headless machine set up as the game does: GS parameters,
    // reset, double buffer and VPU1.
    const machinetest::ScopedMachine machine({{"BLOCKBREAK_FRONTEND", "headless"}});
    g_gp = ps2_gs_get_gparam();
    ps2_gs_reset(0, 0, PS2_GS_VESA, PS2_GS_FRAME, 0, PS2_GS_60Hz);
    const int textop = ps2_gs_set_dbuff(&g_db, 0, g_gp->width, g_gp->height, 3, 49, 1) << 5;
    g_vpu1 = ps2_vpu_open(1);
    // A quadword, a page (the room starts on a page boundary) and more than a texture.
    for (std::size_t size : {16u, 4096u, 65536u + 48u}) {
        SCOPED_TRACE(size);
        mkflower::VuObjectWriter w;
        std::vector<uint8_t> pattern(size, 0xa5);
        w.append(pattern);
        for (const Global& g : kGlobals)
            w.addSymbol(g.name, size, 0);
        TempFile file(w.bytes());
        clearGlobals();
        g_vfd = vpuobj_open(file.path.c_str(), 2);
        ASSERT_NE(g_vfd, nullptr);
        const auto* obj = console::vu::objectOf(g_vfd);
        // This confirms the binding really lands at base plus size.
        ASSERT_EQ(static_cast<void*>(My_texture1), obj->base() + size);

        testing::internal::CaptureStderr();
        g_textop64 = textop;
        load_teximages();
        InitFontSystem();
        ps2Samp0FVECTOR rot = {0, 0, 0, 0}, pos = {1, 2, 3, 0};
        // load_teximages reads a whole texture there, while InitFontSystem and DrawObject start
        // chains there, which the DMA code refuses with a message.
        DrawObject(My_cube_start, rot, pos);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("ps2_dma: tag at"), std::string::npos) << err;

        EXPECT_EQ(std::vector<uint8_t>(obj->base(), obj->base() + size), pattern)
            << "the data itself is untouched";
        // All symbols share one place: the matrix written last is there whole.
        EXPECT_EQ(My_matrix[15], local_screen[3][3]);
        vpuobj_close(g_vfd);
        // g_vfd is reset so nothing later uses the closed object.
        g_vfd = nullptr;
    }
    ps2_vpu_close(g_vpu1);
    g_vpu1 = nullptr;
    // The globals would otherwise point into the freed object.
    clearGlobals();
}

}  // namespace
