/*
 * Finds the first difference between the window's tree and a fresh scan of the same folder, in two
 * passes. OnlyOnOneSide merges each folder's name-sorted entries to find an entry that only one
 * side holds. Only when there is none does FactsDiffer walk the now identical name lists,
 * comparing walk flags, sizes, total, time, inode and read error, with a folder's children checked
 * before the folder. Paths are built as host bytes and escaped by PrintablePath for the message.
 */
#include "support/tree_difference.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "model/text.h"
#include "platform/host_names.h"

namespace {

struct FlagName {
    uint32_t flag;
    const char* name;
};
// This table names every flag in WALK_DECIDED_FLAGS, and its order is the order in which differing
// flags are listed.
const FlagName WALK_FLAG_NAMES[] = {
    {ITEM_FOLDER, "ITEM_FOLDER"},
    {ITEM_LINK, "ITEM_LINK"},
    {ITEM_SCANNED, "ITEM_SCANNED"},
    {ITEM_EXCLUDED, "ITEM_EXCLUDED"},
    {ITEM_HOLDS_EXCLUDED, "ITEM_HOLDS_EXCLUDED"},
    {ITEM_FOLDER_AGAIN, "ITEM_FOLDER_AGAIN"},
    {ITEM_UNREADABLE, "ITEM_UNREADABLE"},
    {ITEM_INCOMPLETE, "ITEM_INCOMPLETE"},
    {ITEM_LINK_REPEAT, "ITEM_LINK_REPEAT"},
};

std::string HostName(const ItemNode* item) {
    std::string name;
    EncodeHostPath(item->name, TextLength(item->name), &name);
    return name;
}

// A folder's entries that are not removed, in name order (UTF-16 units, so
// names that differ in any byte differ).
std::vector<const ItemNode*> SortedEntries(const ItemNode* folder) {
    std::vector<const ItemNode*> sorted;
    for (uint32_t i = 0; i < folder->childCount; ++i) {
        if (!(folder->children[i].flags & ITEM_REMOVED)) sorted.push_back(&folder->children[i]);
    }
    std::sort(sorted.begin(), sorted.end(), [](const ItemNode* a, const ItemNode* b) {
        return std::u16string_view(a->name) < std::u16string_view(b->name);
    });
    return sorted;
}

void AddField(std::string* out, const char* field, long long shown, long long fresh) {
    // Equal values add nothing. With shown 5000 and fresh 9000 the text is "size 5000 in the
    // window, 9000 in a fresh scan", separated from earlier parts by "; ".
    if (shown == fresh) return;
    if (!out->empty()) *out += "; ";
    *out += std::string(field) + " " + std::to_string(shown) + " in the window, " + std::to_string(fresh) +
            " in a fresh scan";
}

// What differs between two records of one name; "" when nothing does.
std::string EntryDifference(const ItemNode* shown, const ItemNode* fresh) {
    std::string out;
    // XOR keeps the flags set on one side only, and the mask drops the window's own marks.
    const uint32_t flags = (shown->flags ^ fresh->flags) & WALK_DECIDED_FLAGS;
    for (const FlagName& flag : WALK_FLAG_NAMES) {
        if (!(flags & flag.flag)) continue;
        if (!out.empty()) out += "; ";
        out += std::string(flag.name) + ((shown->flags & flag.flag) ? " only in the window" : " only in a fresh scan");
    }
    AddField(&out, "size", static_cast<long long>(shown->ownSize), static_cast<long long>(fresh->ownSize));
    AddField(&out, "disk size", static_cast<long long>(shown->diskSize), static_cast<long long>(fresh->diskSize));
    AddField(&out, "total", static_cast<long long>(shown->total), static_cast<long long>(fresh->total));
    // A folder a bind mount shows again carries the time of the folder it
    // shows, which its entries change where no watch names the mount.
    if (!(shown->flags & fresh->flags & ITEM_FOLDER_AGAIN))
        AddField(&out, "modified", shown->modified, fresh->modified);
    // A different fileId for the same name shows that the entry was replaced, even when its sizes
    // match.
    AddField(&out, "inode", static_cast<long long>(shown->fileId), static_cast<long long>(fresh->fileId));
    AddField(&out, "readError", static_cast<long long>(shown->readError), static_cast<long long>(fresh->readError));
    return out;
}

// An entry only one side holds, depth first: it explains every difference
// of size or flags above it.
bool OnlyOnOneSide(const ItemNode* shown, const ItemNode* fresh, const std::string& path, std::string* out) {
    const std::vector<const ItemNode*> a = SortedEntries(shown);
    const std::vector<const ItemNode*> b = SortedEntries(fresh);
    size_t i = 0, k = 0;
    // Merge over two sorted lists: when one list runs out, the other side's next entry is the
    // one-sided one (order 1 or -1).
    while (i < a.size() || k < b.size()) {
        const int order = i == a.size()   ? 1
                          : k == b.size() ? -1
                                          : std::u16string_view(a[i]->name).compare(std::u16string_view(b[k]->name));
        // Example: window {x, y} against fresh {x, z}. The x entries match and are searched first;
        // then y < z gives "y: only in the window".
        if (order != 0) {
            const ItemNode* only = order < 0 ? a[i] : b[k];
            *out = PrintablePath(path + HostName(only)) +
                   (order < 0 ? ": only in the window" : ": only in a fresh scan");
            return true;
        }
        // The search recurses before advancing, so a one-sided entry deep in the first folder is
        // reported before a later sibling's.
        if (OnlyOnOneSide(a[i], b[k], path + HostName(a[i]) + "/", out)) return true;
        ++i;
        ++k;
    }
    return false;
}

// With the same entries on both sides: the first whose facts differ, a
// folder's entries before the folder.
bool FactsDiffer(const ItemNode* shown, const ItemNode* fresh, const std::string& path, std::string* out) {
    const std::vector<const ItemNode*> a = SortedEntries(shown);
    const std::vector<const ItemNode*> b = SortedEntries(fresh);
    // Runs only after OnlyOnOneSide found nothing, so a and b are the same length and hold the
    // same names pair by pair.
    for (size_t i = 0; i < a.size(); ++i) {
        // Children are checked before the entry itself, so a grown file is reported rather than
        // the totals of every folder above it.
        if (FactsDiffer(a[i], b[i], path + HostName(a[i]) + "/", out)) return true;
        const std::string difference = EntryDifference(a[i], b[i]);
        if (!difference.empty()) {
            *out = PrintablePath(path + HostName(a[i])) + ": " + difference;
            return true;
        }
    }
    return false;
}

}  // namespace

std::string FirstTreeDifference(const ItemNode* shown, const ItemNode* fresh) {
    std::string out;
    // FactsDiffer runs only when both sides hold exactly the same entries; otherwise the message
    // from OnlyOnOneSide stands.
    if (!OnlyOnOneSide(shown, fresh, "", &out)) FactsDiffer(shown, fresh, "", &out);
    return out;
}

std::string HostPathBelow(const ItemNode* item, const ItemNode* top) {
    std::vector<const ItemNode*> chain;
    // The chain goes from item up to, but not including, top; item equal to top gives "". If top
    // is not an ancestor, the walk runs on to the node whose parent is null.
    for (const ItemNode* at = item; at && at != top; at = at->parent) chain.push_back(at);
    std::string path;
    // The chain is walked backwards to write the path from the top down, with "/" between names
    // and none at the end.
    for (size_t k = chain.size(); k-- > 0;) {
        path += HostName(chain[k]);
        if (k) path.push_back('/');
    }
    return path;
}

std::string PrintablePath(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // A backslash is escaped as well, so every "\x" in the output starts an escape. For
        // example, a newline becomes \x0a and a backslash becomes \x5c.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            // Eight bytes hold the four characters "\xNN" and the terminating NUL.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}
