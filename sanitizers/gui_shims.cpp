// Linked into the programs of the AddressSanitizer build that create windows and web views (the application,
// the window tests and the soak). Two things that Debian's libraries do would otherwise read as faults.
//
// 1. The browser engine inside Qt WebEngine (Debian's libQt6WebEngineCore, not ours) frees some of its objects
// with a sized delete whose size is not that of the type it allocated: tearing down a web page deletes an
// 88-byte object as one of 24 bytes. ASan reports that as new-delete-type-mismatch and stops the program,
// and its suppressions cannot name a library for this kind of report. This sized delete drops the size, and
// with it the check, only for calls made directly from that library; every other call, ours included, goes on
// to ASan's own sized delete, which still checks it.

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

struct AddressRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool contains(std::uintptr_t address) const { return address >= begin && address < end; }
};

// The loaded segments of the browser engine's library, found once.
AddressRange webEngineCode() {
    AddressRange range;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "/libQt6WebEngineCore.so") == nullptr) {
                return 0;
            }
            auto* found = static_cast<AddressRange*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) {
                    continue;
                }
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                const std::uintptr_t end = begin + segment.p_memsz;
                if (found->begin == 0 || begin < found->begin) {
                    found->begin = begin;
                }
                if (end > found->end) {
                    found->end = end;
                }
            }
            return 1;
        },
        &range);
    return range;
}

using SizedDelete = void (*)(void*, std::size_t) noexcept;

} // namespace

void operator delete(void* pointer, std::size_t size) noexcept {
    // Function-local statics: ready before the first sized delete, whenever that comes.
    static const AddressRange engine = webEngineCode();
    static const auto checked = reinterpret_cast<SizedDelete>(dlsym(RTLD_NEXT, "_ZdlPvm"));
    if (engine.contains(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))) || checked == nullptr) {
        ::operator delete(pointer);
        return;
    }
    checked(pointer, size);
}

// 2. Libraries stay loaded until the process ends. The GL driver that Qt and the browser engine load (Mesa's
// swrast_dri.so under Xvfb) is unloaded as the application ends, before LeakSanitizer scans the heap. The
// blocks that only the driver's own globals still pointed to then look leaked, and their allocation frames
// name whatever library the old addresses fall into now, so no suppression could single them out. Kept
// loaded, the driver's globals keep them reachable, as they are.
extern "C" int dlclose(void*) {
    return 0;
}
