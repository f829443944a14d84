// The vector-unit calls of the console library: the two unit devices, VU object loading with
// symbol binding, and DMA chains to VU1.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "ps2vpu.h"
#include "vu/dma.h"
#include "vu/vpu_internal.h"
#include "vu/vpu_units.h"
#include "vu/vu1.h"
#include "vu/vuobject.h"

// The program's symbol records, bounded by the linker; weak so that a program without any
// record still links.
extern "C" {
extern const struct __vpu_symbol __start___vpu_symtab[] __attribute__((weak));
extern const struct __vpu_symbol __stop___vpu_symtab[] __attribute__((weak));
}

struct VPUFILE {
    std::unique_ptr<console::vu::VuObject> object;
};

namespace console::vu {
namespace {

// The machine's two vector-unit devices, each open at most once.
VpuUnits& units() {
    return console::theConsole().library().vpuUnits;
}

std::vector<uint8_t> readWholeFile(const char* fn, int& err) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(fn, "rb");
    if (!f) {
        err = errno;
        return bytes;
    }
    uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (bytes.size() + n > (512u << 20)) {
            err = EFBIG;
            break;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    if (std::ferror(f) && err == 0)
        err = errno ? errno : EIO;
    std::fclose(f);
    return bytes;
}

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Binds every record of the program's __vpu_symtab section to the object's symbol of that
// name. Nothing is written unless every record can be bound.
bool bindSymbols(const VuObject& obj, const char* fn) {
    const __vpu_symbol* begin = __start___vpu_symtab;
    const __vpu_symbol* end = __stop___vpu_symtab;
    if (!begin || !end || end < begin)
        return true;
    std::vector<std::pair<void**, void*>> bindings;
    for (const __vpu_symbol* r = begin; r < end; ++r) {
        if (r->magic != PS2_VPU_SYMBOL_MAGIC || r->check != PS2_VPU_SYMBOL_CHECK(r->addr) ||
            !r->addr || !r->name) {
            std::fprintf(stderr, "vpuobj_open: skipping a damaged __vpu_symtab record\n");
            continue;
        }
        if (r->file && std::strcmp(baseName(r->file), baseName(fn)) != 0)
            continue;
        void* where = obj.symbol(r->name);
        if (!where) {
            std::fprintf(stderr, "vpuobj_open: %s has no symbol %s\n", fn, r->name);
            return false;
        }
        // The program reads and writes whole quadwords, matrices and tags at its symbols.
        if (reinterpret_cast<uintptr_t>(where) % 16 != 0) {
            std::fprintf(stderr, "vpuobj_open: %s: symbol %s is not on a quadword boundary\n", fn,
                         r->name);
            return false;
        }
        bindings.emplace_back(static_cast<void**>(r->addr), where);
    }
    for (auto& [var, value] : bindings)
        *var = value;
    return true;
}

}  // namespace

VuObject* objectOf(VPUFILE* vfd) {
    return vfd ? vfd->object.get() : nullptr;
}

int runChain(VPUFILE* vfd, const void* tag) {
    if (!vfd || !vfd->object || !tag) {
        std::fprintf(stderr, "ps2_dma: no object or no tag\n");
        errno = EINVAL;
        return -1;
    }
    Vu1& unit = console::theConsole().vu1();
    std::vector<uint32_t>& stream = unit.chainBuffer();
    std::string why;
    if (!gatherChain(*vfd->object, tag, stream, why)) {
        std::fprintf(stderr, "ps2_dma: %s; chain dropped\n", why.c_str());
        errno = EFAULT;
        return -1;
    }
    if (unit.program() != vfd->object->programId())
        unit.setProgram(vfd->object->programId());
    if (!unit.runVif(stream)) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

}  // namespace console::vu

using namespace console::vu;

extern "C" {

ps2_vpu* ps2_vpu_open(int vpu) {
    if (vpu < 0 || vpu > 1) {
        errno = ENODEV;
        return PS2_VPU_OPEN_FAILED;
    }
    ps2_vpu& unit = units().units[static_cast<std::size_t>(vpu)];
    if (unit.fd >= 0) {
        errno = EBUSY;
        return PS2_VPU_OPEN_FAILED;
    }
    // The descriptor is a real one so that the program may poll or close it like a device's.
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return PS2_VPU_OPEN_FAILED;
    unit.fd = fd;
    if (vpu == 1)
        console::theConsole().vu1().reset();
    return &unit;
}

void ps2_vpu_close(ps2_vpu* vpu) {
    if (!vpu || vpu == PS2_VPU_OPEN_FAILED)
        return;
    for (auto& unit : units().units) {
        if (&unit == vpu && unit.fd >= 0) {
            ::close(unit.fd);
            unit.fd = -1;
        }
    }
}

void ps2_vpu_reset(ps2_vpu* vpu) {
    if (vpu && vpu != PS2_VPU_OPEN_FAILED && vpu->unit == 1)
        console::theConsole().vu1().reset();
}

int ps2_vpu_fd(ps2_vpu* vpu) {
    if (!vpu || vpu == PS2_VPU_OPEN_FAILED)
        return -1;
    return vpu->fd;
}

int ps2_dma_start(int fd, VPUFILE* vfd, ps2_dmatag* tag) {
    ps2_vpu* unit = units().ofFd(fd);
    if (!unit) {
        std::fprintf(stderr, "ps2_dma: descriptor %d is no open vector unit\n", fd);
        errno = EBADF;
        return -1;
    }
    if (unit->unit != 1) {
        std::fprintf(stderr, "ps2_dma: chains to vector unit 0 are not supported\n");
        errno = EINVAL;
        return -1;
    }
    // The chain is run to its end here, so its data has been taken when this returns.
    return runChain(vfd, tag);
}

int ps2_dma_send(int fd, VPUFILE* vfd, ps2_dmatag* tag) {
    return ps2_dma_start(fd, vfd, tag);
}

VPUFILE* vpuobj_open(const char* fn, int mode) {
    (void)mode;  // every mode loads the data into DMA-able memory
    if (!fn) {
        errno = EINVAL;
        return nullptr;
    }
    int err = 0;
    std::vector<uint8_t> bytes = readWholeFile(fn, err);
    if (err) {
        errno = err;
        return nullptr;
    }
    std::string why;
    auto obj = VuObject::load(bytes, &why);
    if (!obj) {
        const int saved = errno;
        std::fprintf(stderr, "vpuobj_open: %s: %s\n", fn, why.c_str());
        errno = saved;
        return nullptr;
    }
    if (!bindSymbols(*obj, fn)) {
        errno = ENOEXEC;
        return nullptr;
    }
    return std::make_unique<VPUFILE>(VPUFILE{std::move(obj)}).release();
}

void vpuobj_close(VPUFILE* vfd) {
    delete vfd;
}

}  // extern "C"
