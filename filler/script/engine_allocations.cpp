/*
 * Routes one loaded library's allocation and free imports to wrappers here, so a caller-supplied
 * check can refuse large requests and the usable bytes the library holds are counted. Install
 * finds the library holding a given address with dl_iterate_phdr, reads its dynamic section for
 * the symbol, string and relocation tables, and rewrites each jump-slot or global-data entry whose
 * symbol names a replaced function. The wrappers share g_check and g_held, and the check is stored
 * before any entry is rewritten. Install does its work once, and succeeds only when both malloc
 * and free were routed.
 */
#include "filler/script/engine_allocations.h"

#include "filler/script/loaded_library.h"

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace engine_allocations {
namespace {

#if defined(__x86_64__)
// Jump slots hold the targets of calls through the procedure linkage table. Global-data entries
// hold addresses the library loads directly, so both kinds must be rewritten for every route to
// change.
constexpr uint32_t kSlotRelocation = R_X86_64_JUMP_SLOT;
constexpr uint32_t kDataRelocation = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr uint32_t kSlotRelocation = R_AARCH64_JUMP_SLOT;
constexpr uint32_t kDataRelocation = R_AARCH64_GLOB_DAT;
#else
// No relocation types are known here, so Install routes nothing and returns false.
#define TESS_NO_KNOWN_RELOCATIONS 1
#endif

// Null means every request passes.
std::atomic<Check> g_check {nullptr};
std::atomic<bool> g_installed {false};
// The bytes of the blocks the engine holds (their usable sizes).
std::atomic<int64_t> g_held {0};

// Requests under kCheckedBytes pass without asking. At or above it, the check decides, and with no
// check set the request is allowed.
bool Allowed(size_t bytes)
{
    if (bytes < kCheckedBytes) {
        return true;
    }
    const Check check = g_check.load(std::memory_order_acquire);
    return !check || check(bytes);
}

// The usable size can exceed the requested size, and the same figure is subtracted on free, so the
// count balances.
void Took(void* block)
{
    if (block) {
        g_held.fetch_add(int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
    }
}

// Each asks the check, then calls the allocator the engine's entries led
// to before (the process's own: the C library's, or a sanitizer's), and
// counts what it gave.
void* CheckedMalloc(size_t bytes)
{
    void* const block = Allowed(bytes) ? std::malloc(bytes) : nullptr;
    Took(block);
    return block;
}

void* CheckedCalloc(size_t count, size_t size)
{
    // Without this guard, count 2^63 with size 4 would wrap to a small product and slip past the
    // check.
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size) {
        return nullptr;
    }
    void* const block = Allowed(count * size) ? std::calloc(count, size) : nullptr;
    Took(block);
    return block;
}

void* CheckedRealloc(void* block, size_t bytes)
{
    // Only the growth is checked. A block with 64 usable bytes grown to 100 asks about 36, and
    // shrinking is never refused.
    const size_t had = block ? malloc_usable_size(block) : 0;
    if (bytes > had && !Allowed(bytes - had)) {
        return nullptr;
    }
    void* const moved = std::realloc(block, bytes);
    // A failed grow returns null with the old block intact, so the count is left alone. A size of
    // zero is taken as freeing the old block.
    if (moved || bytes == 0) {
        // The old block is gone (or was kept and resized).
        g_held.fetch_sub(int64_t(had), std::memory_order_relaxed);
        Took(moved);
    }
    return moved;
}

void* CheckedMemalign(size_t alignment, size_t bytes)
{
    void* const block = Allowed(bytes) ? memalign(alignment, bytes) : nullptr;
    Took(block);
    return block;
}

int CheckedPosixMemalign(void** block, size_t alignment, size_t bytes)
{
    // posix_memalign reports failure by return code rather than by null, so a refusal is ENOMEM.
    if (!Allowed(bytes)) {
        return ENOMEM;
    }
    const int result = posix_memalign(block, alignment, bytes);
    if (result == 0) {
        Took(*block);
    }
    return result;
}

char* CheckedStrdup(const char* text)
{
    // The copy is counted but never checked against the limit.
    char* const copy = strdup(text);
    Took(copy);
    return copy;
}

// The size is read before free, since a freed block can no longer be queried.
void CountedFree(void* block)
{
    if (block) {
        g_held.fetch_sub(int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
    }
    std::free(block);
}

#ifndef TESS_NO_KNOWN_RELOCATIONS

struct Search {
    uintptr_t address = 0;
    // Whether the entries that take and give back were routed: the count
    // needs both.
    bool routedMalloc = false;
    bool routedFree = false;
};

// A pointer of the dynamic section: the loader has usually made it an
// address already; an offset from the library's base otherwise.
uintptr_t DynamicAddress(const dl_phdr_info& info, ElfW(Addr) value)
{
    // With base 0x400000, a value of 0x3e00 becomes 0x403e00. A value at or above the base is
    // taken as already an address.
    return value < info.dlpi_addr ? info.dlpi_addr + value : value;
}

// Writes one entry of the import table; the entries the loader has made
// read-only after it filled them are made writable for the write.
bool WriteEntry(const dl_phdr_info& info, uintptr_t entry, void* function)
{
    bool readOnly = false;
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info.dlpi_phdr[i];
        const uintptr_t start = info.dlpi_addr + segment.p_vaddr;
        // The entry is read-only when it falls inside any PT_GNU_RELRO segment.
        readOnly = readOnly || (segment.p_type == PT_GNU_RELRO && entry >= start && entry - start < segment.p_memsz);
    }
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    void* const pageStart = reinterpret_cast<void*>(entry & ~(page - 1));
    if (readOnly && mprotect(pageStart, page, PROT_READ | PROT_WRITE) != 0) {
        return false;
    }
    // The atomic store lets a thread calling through the entry see either the old pointer or the
    // new one, never a torn mix.
    std::atomic_ref<void*>(*reinterpret_cast<void**>(entry)).store(function, std::memory_order_release);
    if (readOnly) {
        mprotect(pageStart, page, PROT_READ);
    }
    return true;
}

// Any name outside the table gives null, and its entry is left untouched.
void* Replacement(const char* name)
{
    static const struct {
        const char* name;
        void* function;
    } kReplacements[] = {
        {"malloc", reinterpret_cast<void*>(&CheckedMalloc)},
        {"calloc", reinterpret_cast<void*>(&CheckedCalloc)},
        {"realloc", reinterpret_cast<void*>(&CheckedRealloc)},
        {"memalign", reinterpret_cast<void*>(&CheckedMemalign)},
        {"posix_memalign", reinterpret_cast<void*>(&CheckedPosixMemalign)},
        {"strdup", reinterpret_cast<void*>(&CheckedStrdup)},
        {"free", reinterpret_cast<void*>(&CountedFree)},
    };
    for (const auto& replacement : kReplacements) {
        if (std::strcmp(name, replacement.name) == 0) {
            return replacement.function;
        }
    }
    return nullptr;
}

int VisitLibrary(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<Search*>(data);
    // Returning 0 moves on to the next library. Returning 1 ends the walk, even when the holding
    // library cannot be patched.
    if (!loaded_library::Holds(*info, search->address)) {
        return 0;
    }
    const ElfW(Dyn)* dynamic = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) {
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        }
    }
    if (!dynamic) {
        return 1;
    }
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    // Slot 0 is the linkage-table relocations and slot 1 the general table. Either can hold both
    // relocation kinds.
    const ElfW(Rela) * tables[2] = {nullptr, nullptr};
    size_t tableBytes[2] = {0, 0};
    bool rela = true;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_SYMTAB:
            symbols = reinterpret_cast<const ElfW(Sym)*>(DynamicAddress(*info, entry->d_un.d_ptr));
            break;
        case DT_STRTAB:
            names = reinterpret_cast<const char*>(DynamicAddress(*info, entry->d_un.d_ptr));
            break;
        case DT_JMPREL:
            tables[0] = reinterpret_cast<const ElfW(Rela)*>(DynamicAddress(*info, entry->d_un.d_ptr));
            break;
        case DT_PLTRELSZ:
            tableBytes[0] = entry->d_un.d_val;
            break;
        case DT_PLTREL:
            rela = entry->d_un.d_val == DT_RELA;
            break;
        case DT_RELA:
            tables[1] = reinterpret_cast<const ElfW(Rela)*>(DynamicAddress(*info, entry->d_un.d_ptr));
            break;
        case DT_RELASZ:
            tableBytes[1] = entry->d_un.d_val;
            break;
        default:
            break;
        }
    }
    // Tables in REL format and libraries without symbol or string tables are left unpatched.
    if (!symbols || !names || !rela) {
        return 1;
    }
    for (int t = 0; t < 2; ++t) {
        if (!tables[t]) {
            continue;
        }
        // A DT_PLTRELSZ of 72 with 24-byte entries gives three relocations.
        for (size_t k = 0; k < tableBytes[t] / sizeof(ElfW(Rela)); ++k) {
            const ElfW(Rela)& relocation = tables[t][k];
            const uint32_t type = uint32_t(ELF64_R_TYPE(relocation.r_info));
            const uint32_t symbol = uint32_t(ELF64_R_SYM(relocation.r_info));
            // Symbol 0 is the null symbol, which has no name to match.
            if ((type != kSlotRelocation && type != kDataRelocation) || symbol == 0) {
                continue;
            }
            const char* const name = names + symbols[symbol].st_name;
            void* const function = Replacement(name);
            if (function && WriteEntry(*info, info->dlpi_addr + relocation.r_offset, function)) {
                // A flag is set only when the write succeeded.
                search->routedMalloc = search->routedMalloc || std::strcmp(name, "malloc") == 0;
                search->routedFree = search->routedFree || std::strcmp(name, "free") == 0;
            }
        }
    }
    return 1;
}

#endif

} // namespace

bool Install(const void* addressInLibrary, Check check)
{
    static std::once_flag once;
    static bool installed = false;
    // Later calls skip the body and return the first result, whatever arguments they pass.
    std::call_once(once, [&] {
#ifndef TESS_NO_KNOWN_RELOCATIONS
        // The check is in place before the first entry leads to it.
        g_check.store(check, std::memory_order_release);
        Search search;
        search.address = reinterpret_cast<uintptr_t>(addressInLibrary);
        dl_iterate_phdr(VisitLibrary, &search);
        // Success needs both sides of the count. Other entries may already have been rewritten
        // even when this is false.
        installed = search.routedMalloc && search.routedFree;
        g_installed.store(installed, std::memory_order_release);
#else
        (void)addressInLibrary;
        (void)check;
#endif
    });
    return installed;
}

bool Installed()
{
    return g_installed.load(std::memory_order_acquire);
}

int64_t BytesHeld()
{
    // A relaxed load gives a snapshot that can lag allocations made concurrently on other threads.
    return g_held.load(std::memory_order_relaxed);
}

} // namespace engine_allocations
