#include "model/scan_compare.h"

#include <algorithm>

#include "model/scan_file.h"

namespace {

// Folders with fewer entries than this are matched pair by pair; sorting
// costs more than it saves there.
constexpr uint32_t COMPARE_SORT_MIN = 16;

bool IsFolder(const ItemNode* item) { return (item->flags & ITEM_FOLDER) != 0; }

// Names in the order of their units, which decode one to one from bytes:
// below zero, zero or above as a sorts before, with or after b. No name
// sorts before every name.
int NameOrder(const char16_t* a, const char16_t* b) {
    if (!a || !b) return int(a != nullptr) - int(b != nullptr);
    while (*a && *a == *b) ++a, ++b;
    return int(*a) - int(*b);
}

uint32_t NameHash(const char16_t* name) {
    uint32_t hash = 2166136261u;
    for (; name && *name; ++name) hash = (hash ^ static_cast<uint32_t>(*name)) * 16777619u;
    return hash;
}

// An entry of a folder as the sort sees it: by a key of its name's hash and
// its kind, which sorts most entries apart without reading their names, then
// by name, then in the order the scan met them (the reverse of the block's),
// so that entries of one name and kind keep that order.
struct SortedEntry {
    uint64_t key;
    const char16_t* name;
    uint32_t index;
};

// Below zero, zero or above as a sorts before, with or after b; the places
// aside.
int EntryOrder(const SortedEntry& a, const SortedEntry& b) {
    if (a.key != b.key) return a.key < b.key ? -1 : 1;
    return NameOrder(a.name, b.name);
}

// Matches folders one after another, keeping its buffers between folders
// so that a whole tree costs few allocations. Both sides are sorted by name
// and kind, and the entries of one name and kind pair in the order the
// scans met them, the first earlier with the first later: the cost grows as
// n log n whatever the names (a scan file may hold one name any number of
// times).
class FolderMatcher {
public:
    void Match(const ItemNode* earlier, const ItemNode* later, FolderMatch* match) {
        const uint32_t earlierCount = earlier ? earlier->childCount : 0;
        const uint32_t laterCount = later ? later->childCount : 0;
        match->earlierOf.assign(laterCount, COMPARE_NONE);
        match->gone.clear();
        used.assign(earlierCount, 0);
        if (earlierCount > 0 && laterCount > 0) {
            if (earlierCount < COMPARE_SORT_MIN && laterCount < COMPARE_SORT_MIN)
                MatchPairwise(earlier->children, earlierCount, later->children, laterCount, match);
            else
                MatchSorted(earlier->children, earlierCount, later->children, laterCount, match);
        }
        for (uint32_t j = 0; j < earlierCount; ++j) {
            if (!used[j]) match->gone.push_back(j);
        }
    }

private:
    static bool Matches(const ItemNode& earlier, const ItemNode& later) {
        return IsFolder(&earlier) == IsFolder(&later) && SameName(earlier.name, later.name);
    }

    void MatchPairwise(const ItemNode* earlier, uint32_t earlierCount, const ItemNode* later, uint32_t laterCount,
                       FolderMatch* match) {
        for (uint32_t i = laterCount; i-- > 0;) {
            if (later[i].flags & ITEM_REMOVED) continue;
            for (uint32_t j = earlierCount; j-- > 0;) {
                if (!used[j] && Matches(earlier[j], later[i])) {
                    used[j] = 1;
                    match->earlierOf[i] = j;
                    break;
                }
            }
        }
    }

    static void Sort(const ItemNode* items, uint32_t count, bool skipRemoved, std::vector<SortedEntry>* sorted) {
        sorted->clear();
        for (uint32_t i = 0; i < count; ++i) {
            if (skipRemoved && (items[i].flags & ITEM_REMOVED)) continue;
            const uint64_t key = uint64_t(NameHash(items[i].name)) << 1 | uint64_t(IsFolder(&items[i]));
            sorted->push_back({key, items[i].name, i});
        }
        std::sort(sorted->begin(), sorted->end(), [](const SortedEntry& a, const SortedEntry& b) {
            const int order = EntryOrder(a, b);
            return order != 0 ? order < 0 : a.index > b.index;
        });
    }

    void MatchSorted(const ItemNode* earlier, uint32_t earlierCount, const ItemNode* later, uint32_t laterCount,
                     FolderMatch* match) {
        Sort(earlier, earlierCount, false, &earlierSorted);
        Sort(later, laterCount, true, &laterSorted);
        size_t e = 0;
        size_t l = 0;
        while (e < earlierSorted.size() && l < laterSorted.size()) {
            const int order = EntryOrder(earlierSorted[e], laterSorted[l]);
            if (order < 0) {
                ++e;
            } else if (order > 0) {
                ++l;
            } else {
                used[earlierSorted[e].index] = 1;
                match->earlierOf[laterSorted[l].index] = earlierSorted[e].index;
                ++e;
                ++l;
            }
        }
    }

    std::vector<SortedEntry> earlierSorted;
    std::vector<SortedEntry> laterSorted;
    std::vector<uint8_t> used;
};

// An entry taking part in a report, before its path is made.
struct Candidate {
    const ItemNode* item;  // the later record; the earlier one for a gone entry
    ChangeKind kind;
    uint64_t before;
    uint64_t after;
    SizeChange change;
    uint64_t order;  // the walk's order, so that ties keep one order
};

// Whether a ranks before b: the larger change first, then the one met first.
bool RanksBefore(const Candidate& a, const Candidate& b) {
    if (a.change.magnitude != b.change.magnitude) return a.change.magnitude > b.change.magnitude;
    return a.order < b.order;
}

// The best `top` candidates of one direction: a heap whose first is the
// worst kept, so a candidate that cannot enter costs one comparison.
class TopChanges {
public:
    explicit TopChanges(size_t limit) : top(limit) {}

    void Offer(const Candidate& candidate) {
        if (top == 0) return;
        if (kept.size() < top) {
            kept.push_back(candidate);
            std::push_heap(kept.begin(), kept.end(), RanksBefore);
        } else if (RanksBefore(candidate, kept.front())) {
            std::pop_heap(kept.begin(), kept.end(), RanksBefore);
            kept.back() = candidate;
            std::push_heap(kept.begin(), kept.end(), RanksBefore);
        }
    }

    std::vector<Candidate> Sorted() {
        std::vector<Candidate> sorted = kept;
        std::sort(sorted.begin(), sorted.end(), RanksBefore);
        return sorted;
    }

private:
    size_t top;
    std::vector<Candidate> kept;
};

}  // namespace

bool SameName(const char16_t* a, const char16_t* b) { return NameOrder(a, b) == 0; }

void MatchFolders(const ItemNode* earlier, const ItemNode* later, FolderMatch* match) {
    FolderMatcher matcher;
    matcher.Match(earlier, later, match);
}

const ItemNode* FindEarlierPlace(const ItemNode* earlierTop, const ItemNode* laterTop, const ItemNode* later) {
    std::vector<const ItemNode*> chain;
    for (const ItemNode* node = later; node != laterTop; node = node->parent) {
        if (!node) return nullptr;  // later does not lie below laterTop
        chain.push_back(node);
    }
    const ItemNode* at = earlierTop;
    for (size_t k = chain.size(); k-- > 0 && at;) at = FolderNamed(at, chain[k]->name);
    return at;
}

const ItemNode* FolderNamed(const ItemNode* folder, const char16_t* name) {
    // The scan met a folder's entries last record first.
    for (uint32_t j = folder->childCount; j-- > 0;) {
        const ItemNode& child = folder->children[j];
        if (IsFolder(&child) && SameName(child.name, name)) return &child;
    }
    return nullptr;
}

uint64_t PlaceTotal(const ItemNode* place) {
    if (!place) return 0;
    if (!(place->flags & ITEM_DRIVE)) return place->total;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < place->childCount; ++i) {
        if (!(place->children[i].flags & ITEM_REMOVED)) sum += place->children[i].total;
    }
    return sum;
}

SizeChange ChangeBetween(uint64_t before, uint64_t after) {
    return after >= before ? SizeChange{false, after - before} : SizeChange{true, before - after};
}

bool ChangeLess(const SizeChange& a, const SizeChange& b) {
    if (a.negative != b.negative) return a.negative;
    return a.negative ? a.magnitude > b.magnitude : a.magnitude < b.magnitude;
}

void CompareScans(const ItemNode* earlierRoot, const ItemNode* laterRoot, size_t top,
                  const std::string& earlierRootPath, const std::string& laterRootPath, ScanComparison* result) {
    *result = ScanComparison{};
    result->totalBefore = PlaceTotal(earlierRoot);
    result->totalAfter = PlaceTotal(laterRoot);
    TopChanges grown(top);
    TopChanges shrunk(top);
    FolderMatcher matcher;
    FolderMatch match;
    uint64_t order = 0;
    struct Pair {
        const ItemNode* earlier;
        const ItemNode* later;
    };
    std::vector<Pair> pending{{earlierRoot, laterRoot}};
    while (!pending.empty()) {
        const Pair pair = pending.back();
        pending.pop_back();
        matcher.Match(pair.earlier, pair.later, &match);
        for (uint32_t i = 0; pair.later && i < pair.later->childCount; ++i) {
            const ItemNode* later = &pair.later->children[i];
            if (later->flags & ITEM_REMOVED) continue;
            const uint32_t j = match.earlierOf[i];
            if (j == COMPARE_NONE) {
                grown.Offer({later, CHANGE_NEW, 0, later->total, {false, later->total}, order++});
                continue;
            }
            const ItemNode* earlier = &pair.earlier->children[j];
            const SizeChange change = ChangeBetween(earlier->total, later->total);
            if (change.magnitude != 0) {
                Candidate candidate{later, CHANGE_CHANGED, earlier->total, later->total, change, order++};
                if (change.negative)
                    shrunk.Offer(candidate);
                else
                    grown.Offer(candidate);
            }
            if (IsFolder(later)) pending.push_back({earlier, later});
        }
        for (uint32_t j : match.gone) {
            const ItemNode* earlier = &pair.earlier->children[j];
            shrunk.Offer({earlier, CHANGE_GONE, earlier->total, 0, {true, earlier->total}, order++});
        }
    }
    auto report = [&](TopChanges* changes, std::vector<ScanChange>* out) {
        for (const Candidate& candidate : changes->Sorted()) {
            ScanChange entry;
            entry.path = candidate.kind == CHANGE_GONE
                             ? HostPathBelow(candidate.item, earlierRoot, earlierRootPath)
                             : HostPathBelow(candidate.item, laterRoot, laterRootPath);
            entry.kind = candidate.kind;
            entry.before = candidate.before;
            entry.after = candidate.after;
            entry.change = candidate.change;
            out->push_back(std::move(entry));
        }
    };
    report(&grown, &result->grown);
    report(&shrunk, &result->shrunk);
}
