// The main heap is the one glibc grows with brk; other threads' arenas are
// mappings of their own, which this leaves as they are. Growing buffers are
// mappings of their own too, outside any heap.
#include "platform/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// What the heap grows by at the least: several huge pages, so most of each
// stretch is whole huge pages. It is also what stays on the heap's top when
// it shrinks again.
constexpr int HEAP_GROWTH_STEP = 16 << 20;

}  // namespace

void StartHeapGrowth(HeapGrowth* growth) {
    mallopt(M_TOP_PAD, HEAP_GROWTH_STEP);
    // Blocks up to a stretch come from the heap and so from its huge pages;
    // left alone, the C library would map each one over 128 KiB by itself.
    mallopt(M_MMAP_THRESHOLD, HEAP_GROWTH_STEP);
    growth->end = reinterpret_cast<uintptr_t>(sbrk(0));
}

void FollowHeapGrowth(HeapGrowth* growth) {
    uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (end <= growth->end) {
        growth->end = end;
        return;
    }
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t from = (growth->end + page - 1) & ~(page - 1);
    // Failing advice only leaves the pages small.
    if (end > from) madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
    growth->end = end;
}

namespace {

// The first mapping of a growing buffer, and the size from which it is
// backed by huge pages: a few of them, so that most of it lies in whole ones.
constexpr size_t GROWING_FIRST_BYTES = 64 << 10;
constexpr size_t GROWING_HUGE_BYTES = 4 << 20;
constexpr uintptr_t HUGE_PAGE_BYTES = 2 << 20;

}  // namespace

void AdviseHugePages(void* start, size_t bytes) {
    if (bytes < size_t(HEAP_GROWTH_STEP)) return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t from = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(page - 1);
    if (end > from) madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
}

GrowingPages::GrowingPages(GrowingPages&& other) noexcept : start(other.start), mapped(other.mapped) {
    other.start = nullptr;
    other.mapped = 0;
}

GrowingPages& GrowingPages::operator=(GrowingPages&& other) noexcept {
    if (this != &other) {
        Release();
        start = other.start;
        mapped = other.mapped;
        other.start = nullptr;
        other.mapped = 0;
    }
    return *this;
}

bool GrowingPages::Grow(size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t wanted = mapped ? mapped : GROWING_FIRST_BYTES;
    while (wanted < bytes) {
        if (wanted > SIZE_MAX / 2) return false;
        wanted *= 2;
    }
    wanted = (wanted + page - 1) & ~(page - 1);
    void* grown = start ? mremap(start, mapped, wanted, MREMAP_MAYMOVE)
                        : mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) return false;
    // The whole mapping at once: advice on a part of it would split it, and
    // the kernel moves only one mapping whole. Failing advice leaves the
    // pages small.
    if (wanted >= GROWING_HUGE_BYTES && mapped < GROWING_HUGE_BYTES) madvise(grown, wanted, MADV_HUGEPAGE);
    start = grown;
    mapped = wanted;
    return true;
}

void GrowingPages::DropFrom(size_t offset) {
    // Once huge, whole huge pages only: giving back part of one splits it,
    // and what is left of it is then read a small page at a time.
    const uintptr_t unit = mapped >= GROWING_HUGE_BYTES ? HUGE_PAGE_BYTES : uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(start);
    const uintptr_t from = (first + offset + unit - 1) & ~(unit - 1);
    if (from < first + mapped) madvise(reinterpret_cast<void*>(from), first + mapped - from, MADV_DONTNEED);
}

void GrowingPages::Release() {
    if (start) munmap(start, mapped);
    start = nullptr;
    mapped = 0;
}
