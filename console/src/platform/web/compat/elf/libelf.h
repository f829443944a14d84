/* The part of the libelf interface the VU object loader uses, for the web build, where no
   libelf exists: reading a 64-bit little-endian ELF image held in memory. Written from the
   interface's manual pages (elf(3), elf_memory(3), elf_getdata(3), elf_strptr(3)); every
   offset and size is checked against the image before it is used. */
#ifndef BLOCKBREAK_WEB_COMPAT_LIBELF_H
#define BLOCKBREAK_WEB_COMPAT_LIBELF_H

#include <elf.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Elf Elf;
typedef struct Elf_Scn Elf_Scn;

typedef enum { ELF_K_NONE = 0, ELF_K_AR, ELF_K_COFF, ELF_K_ELF, ELF_K_NUM } Elf_Kind;
typedef enum { ELF_T_BYTE = 0 } Elf_Type;

/* A section's bytes: here always the bytes of the image itself, never converted. */
typedef struct {
    void* d_buf;
    Elf_Type d_type;
    unsigned int d_version;
    size_t d_size;
    int64_t d_off;
    size_t d_align;
} Elf_Data;

unsigned int elf_version(unsigned int version);
Elf* elf_memory(char* image, size_t size);
int elf_end(Elf* elf);
Elf_Kind elf_kind(Elf* elf);
const char* elf_errmsg(int error);
int elf_getshdrnum(Elf* elf, size_t* count);
int elf_getshdrstrndx(Elf* elf, size_t* index);
Elf_Scn* elf_nextscn(Elf* elf, Elf_Scn* section);
size_t elf_ndxscn(Elf_Scn* section);
Elf_Data* elf_getdata(Elf_Scn* section, Elf_Data* data);
char* elf_strptr(Elf* elf, size_t section, size_t offset);

#ifdef __cplusplus
}
#endif

#endif
