// Big trees are built on the program's main heap, which the C library
// grows a stretch at a time; left alone, the kernel then faults each new
// 4 KiB page in by itself, which costs as much as building the tree. A
// builder that follows the heap's growth has each new stretch backed by
// huge pages instead, so one fault brings in 2 MiB.
#pragma once

#include <cstddef>
#include <cstdint>

struct HeapGrowth {
    uintptr_t end = 0;  // the heap's end when last looked at
};

// Starts following: from now on the heap grows by at least
// HEAP_GROWTH_STEP bytes at a time.
void StartHeapGrowth(HeapGrowth* growth);

// Advises what the heap has grown by since the last look; cheap enough to
// call after every allocation of a block.
void FollowHeapGrowth(HeapGrowth* growth);

// Has an allocation not yet written that is too big for the followed heap,
// and so mapped by itself, backed by huge pages where the kernel can; one the
// heap holds is left as it is, its stretch advised already.
void AdviseHugePages(void* start, size_t bytes);

// The scratch of one array that may grow big, such as the entries of a
// folder being read: its pages are mapped by the kernel, which moves them
// when the array grows instead of copying their bytes, and once it is big
// they are huge pages. Small arrays stay in small pages, so many buffers
// that stay small cost little.
class GrowingPages {
public:
    GrowingPages() = default;
    ~GrowingPages() { Release(); }
    GrowingPages(GrowingPages&& other) noexcept;
    GrowingPages& operator=(GrowingPages&& other) noexcept;
    GrowingPages(const GrowingPages&) = delete;
    GrowingPages& operator=(const GrowingPages&) = delete;

    // Makes room for at least bytes, keeping what the buffer holds; false
    // when memory ran out, the buffer unchanged then.
    bool Reserve(size_t bytes) { return bytes <= mapped || Grow(bytes); }
    void* Data() const { return start; }
    size_t Capacity() const { return mapped; }
    // Gives back the whole pages from offset to the end (whole huge pages
    // once the buffer is big), which read as zeros from then on: what a
    // reader going from the end has copied elsewhere.
    void DropFrom(size_t offset);
    // Gives every page back.
    void Release();

private:
    bool Grow(size_t bytes);

    void* start = nullptr;
    size_t mapped = 0;
};
