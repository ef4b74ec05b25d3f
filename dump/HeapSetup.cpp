#include "HeapSetup.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "Sanitized.h"

namespace ostrel::dump {
namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// What the heap grows by at a time: address space only, until it is touched. It holds
// the work on a file of the default load limit (40 MB) in one piece, all of it in
// huge pages.
constexpr size_t kGrowth = size_t{256} << 20;
// The C library's thread heaps are regions of this size, aligned to it.
constexpr uintptr_t kThreadHeap = uintptr_t{64} << 20;

uintptr_t main_heap_start = 0, main_heap_end = 0;
// Kept for the life of the program (see SetUpHeap); volatile, so that the compiler
// does not drop an allocation nobody reads.
void* volatile filler = nullptr;

bool Enabled() {
    return !kSanitized && !std::getenv("OSTREL_PLAIN_HEAP");
}

uintptr_t AlignUp(uintptr_t at) {
    return (at + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

void SetUpHeap() {
    if (!Enabled()) return;
    // Large blocks from the heap too (a file's image, a report's parts), so that a
    // freed one is reused; and the heap is never trimmed back.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_TOP_PAD, static_cast<int>(kGrowth));
    // A block bigger than the heap's free top is placed at its start: it shows where
    // the top begins, and makes the heap grow now by kGrowth.
    void* probe = std::malloc(size_t{16} << 20);
    if (!probe) return;
    const auto top = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    // The memory below the first huge-page boundary cannot be a huge page: a block that
    // is never touched fills it, so that the work's memory starts on the boundary.
    const uintptr_t boundary = AlignUp(top);
    if (boundary - top > 64) filler = std::malloc(boundary - top - 32);
    const auto end = reinterpret_cast<uintptr_t>(::sbrk(0)) & ~(kHugePage - 1);
    if (end > boundary &&
        ::madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE) == 0) {
        main_heap_start = boundary;
        main_heap_end = end;
    }
}

void SetUpThreadHeap() {
    if (!Enabled()) return;
    void* probe = std::malloc(64);
    if (!probe) return;
    const auto at = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    // A block of the main heap (the threads share it when the library runs out of
    // separate heaps) needs nothing more.
    if (at >= main_heap_start && at < main_heap_end) return;
    const auto heap = reinterpret_cast<void*>(at & ~(kThreadHeap - 1));
    ::madvise(heap, kThreadHeap, MADV_HUGEPAGE);
}

}  // namespace ostrel::dump
