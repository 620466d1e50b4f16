// What the dynamic loader tells of a loaded library.
#pragma once

#include <link.h>

#include <cstdint>

namespace loaded_library {

// Whether one of the library's loaded segments holds the address.
inline bool Holds(const dl_phdr_info& info, uintptr_t address)
{
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info.dlpi_phdr[i];
        const uintptr_t start = info.dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && address >= start && address - start < segment.p_memsz) {
            return true;
        }
    }
    return false;
}

} // namespace loaded_library
