/* The class-independent ELF records of libelf's gelf interface, as the VU object loader uses
   them, for the web build (see libelf.h). Only 64-bit images are read, so each record is its
   64-bit form. */
#ifndef BLOCKBREAK_WEB_COMPAT_GELF_H
#define BLOCKBREAK_WEB_COMPAT_GELF_H

#include <libelf.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef Elf64_Ehdr GElf_Ehdr;
typedef Elf64_Shdr GElf_Shdr;
typedef Elf64_Sym GElf_Sym;
typedef Elf64_Rela GElf_Rela;

#define GELF_ST_TYPE ELF64_ST_TYPE
#define GELF_ST_BIND ELF64_ST_BIND
#define GELF_R_SYM ELF64_R_SYM
#define GELF_R_TYPE ELF64_R_TYPE

GElf_Ehdr* gelf_getehdr(Elf* elf, GElf_Ehdr* header);
GElf_Shdr* gelf_getshdr(Elf_Scn* section, GElf_Shdr* header);
GElf_Sym* gelf_getsym(Elf_Data* data, int index, GElf_Sym* symbol);
GElf_Rela* gelf_getrela(Elf_Data* data, int index, GElf_Rela* relocation);

#ifdef __cplusplus
}
#endif

#endif
