#include "scan/item_tree_owner.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidgetItem>

#include "deletion/kept_place.h"
#include "deletion/marks.h"
#include "model/path_list.h"
#include "platform/command_actions.h"
#include "platform/storage_device.h"
#include "scan/change_follow.h"
#include "scan/folder_rescan.h"
#include "scan/scan_feed.h"
#include "views/list_filter.h"
#include "model/item_tree.h"
#include "scan/folder_tree.h"
#include "scan/navigation.h"
#include "scan/scan_files.h"
#include "scan/scan_keeper.h"
#include "scan/scan_control.h"
#include "views/contents_list.h"
#include "views/file_kinds.h"
#include "views/status_bar.h"
#include "views/treemap_pane.h"

ItemNode* BuildItemTree() {
    ItemNode* root = CreateRootItem();
    InsertRootInTree(root);
    treeReady = true;
    return root;
}

void DiscardItemTree() {
    WaitForScanToEnd();
    WaitForFolderRescan();
    ForgetWatchedDrives();
    ForgetTreemapItems();
    ForgetFileKindsItems();
    WaitForScanKeeper();
    treeReady = false;
    DropNavigationWork();
    scanRequest = {nullptr, nullptr, 0};
    ClearTree();
    ClearListPane();
    ClearStatusParts();
    DropUnreadableNotes();
    markedCount = 0;
    DropKeptHardLinks();
    FreeItemTree();
}

ItemNode* RebuildItemTree() {
    DiscardItemTree();
    return BuildItemTree();
}

namespace {

bool IsAtOrBelow(const ItemNode* item, const ItemNode* folder) {
    for (const ItemNode* at = item; at; at = at->parent) {
        if (at == folder) return true;
    }
    return false;
}

// The tree node of item, found from the root by the items along its path;
// none when a folder on the way was never filled (item has no node then).
QTreeWidgetItem* TreeNodeOf(const ItemNode* item) {
    std::vector<const ItemNode*> chain;
    for (const ItemNode* at = item; at; at = at->parent) chain.push_back(at);
    QTreeWidgetItem* node = TreeRootNode();
    if (!node || TreeNodeItem(node) != chain.back()) return nullptr;
    for (size_t k = chain.size() - 1; node && k-- > 0;) node = ShownTreeChild(node, chain[k]);
    return node;
}

using CarriedSet = std::unordered_set<const ItemNode*>;

// The nodes below node showed the old records of folder's subfolders; they
// are made to show the new ones of the same name, open or closed as they
// were, and followed down where the new records are not carried over; the
// nodes of folders gone are deleted, and new folders get nodes of their own.
// Runs while the old records are still there to be named.
void MergeNodes(QTreeWidgetItem* node, ItemNode* folder, const CarriedSet& carried) {
    // A node never filled has no nodes below to follow.
    if (!TreeNodeFilled(node)) {
        NoteTreeNodeChildren(node);
        return;
    }
    std::unordered_map<std::u16string, QTreeWidgetItem*> shown;
    for (int i = 0; i < node->childCount(); ++i) {
        if (const ItemNode* item = TreeNodeItem(node->child(i))) shown.emplace(item->name, node->child(i));
    }
    std::vector<ItemNode*> added;
    std::vector<std::pair<QTreeWidgetItem*, ItemNode*>> followed;
    for (uint32_t i = 0; i < folder->childCount; ++i) {
        ItemNode* child = &folder->children[i];
        if (!(child->flags & ITEM_FOLDER) || (child->flags & ITEM_REMOVED)) continue;
        auto found = shown.find(child->name);
        // A node follows only the same folder; one of the same name that is
        // another object gets a node of its own, closed.
        if (found == shown.end() || !SameObject(TreeNodeItem(found->second), child)) {
            added.push_back(child);
            continue;
        }
        SetTreeNodeItem(found->second, child);
        if (!carried.count(child)) followed.push_back({found->second, child});
        shown.erase(found);
    }
    for (auto& [name, gone] : shown) DeleteTreeNode(gone);
    for (auto& [childNode, child] : followed) MergeNodes(childNode, child, carried);
    for (ItemNode* child : added) InsertTreeItem(child, node);
}

// A walk that left subfolders unentered: each takes over the subtree of the
// old record of its name (the blocks move, nothing is copied), and is noted
// as carried. Below subfolders the walk entered, the same again.
void CarryOver(ItemNode* oldItems, uint32_t oldCount, ItemNode* folder, const ItemNode* top, CarriedSet* carried) {
    std::unordered_map<std::u16string, ItemNode*> old;
    for (uint32_t i = 0; i < oldCount; ++i) {
        ItemNode* record = &oldItems[i];
        if ((record->flags & ITEM_FOLDER) && !(record->flags & ITEM_REMOVED)) old.emplace(record->name, record);
    }
    if (old.empty()) return;
    for (uint32_t i = 0; i < folder->childCount; ++i) {
        ItemNode* child = &folder->children[i];
        if (!(child->flags & ITEM_FOLDER) || (child->flags & ITEM_DATABASE)) continue;
        auto found = old.find(child->name);
        // Only the same object keeps anything: a folder of the same name that
        // replaced the old one is new, and so is all below it. One the walk
        // listed again holds subfolders it may have left; one it left keeps
        // its subtree when it is unchanged.
        if (found == old.end() || !SameObject(found->second, child)) continue;
        ItemNode* before = found->second;
        if (child->flags & ITEM_SCANNED) {
            if (!(child->flags & (ITEM_FOLDER_AGAIN | ITEM_EXCLUDED)))
                CarryOver(before->children, before->childCount, child, top, carried);
            continue;
        }
        if (!SameUnchanged(before, child)) continue;
        // What the walk that entered it found: the cache folder and the
        // folder shown again by a bind mount stay so, counting nothing of
        // their own.
        constexpr uint32_t WALK_FLAGS = ITEM_SCANNED | ITEM_UNREADABLE | ITEM_INCOMPLETE | ITEM_HOLDS_EXCLUDED |
                                        ITEM_EXCLUDED | ITEM_FOLDER_AGAIN;
        child->children = before->children;
        child->childCount = before->childCount;
        for (uint32_t k = 0; k < child->childCount; ++k) child->children[k].parent = child;
        child->flags |= before->flags & WALK_FLAGS;
        if (before->flags & (ITEM_EXCLUDED | ITEM_FOLDER_AGAIN)) child->ownSize = child->diskSize = 0;
        child->readError = before->readError;
        // The subtree's total as it was, with the folder's own blocks as the
        // new listing read them.
        const uint64_t own = std::min(before->total, CountedSize(before));
        child->total = SaturatingAdd(before->total - own, CountedSize(child));
        before->children = nullptr;
        before->childCount = 0;
        carried->insert(child);
        // What it cannot tell makes every folder the walk listed above it
        // incomplete, as the walk's own unreadable folders do.
        if (child->flags & (ITEM_UNREADABLE | ITEM_INCOMPLETE)) {
            for (ItemNode* above = child->parent; above && above != top; above = above->parent)
                above->flags |= ITEM_INCOMPLETE;
        }
    }
}

// ComputeTotals, but a carried folder keeps the total it had.
void ComputeFreshTotals(ItemNode* item, const CarriedSet& carried) {
    if (carried.count(item)) return;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < item->childCount; ++i) {
        ItemNode* child = &item->children[i];
        if (child->flags & ITEM_REMOVED) continue;
        ComputeFreshTotals(child, carried);
        sum = SaturatingAdd(sum, child->total);
    }
    item->total = SaturatingAdd(sum, CountedSize(item));
}

// Whether item lies in a block about to be freed: its way up reaches the
// old top block before the folder.
bool InOldBlocks(const ItemNode* item, const ItemNode* folder, const ItemNode* oldItems, uint32_t oldCount) {
    for (const ItemNode* at = item; at && at != folder; at = at->parent) {
        if (at >= oldItems && at < oldItems + oldCount) return true;
    }
    return false;
}

// Whether folder holds an unreadable or incomplete folder among its entries.
bool HoldsUnreadable(const ItemNode* folder) {
    for (uint32_t i = 0; i < folder->childCount; ++i) {
        const ItemNode& child = folder->children[i];
        if (!(child.flags & ITEM_REMOVED) && (child.flags & ITEM_FOLDER) &&
            (child.flags & (ITEM_UNREADABLE | ITEM_INCOMPLETE)))
            return true;
    }
    return false;
}

// The walk's files of several links tell what every link of them holds:
// the drive's other links of each take its sizes and time (a write through
// one link changes them all), and where the walk met more links than the
// drive knows of, the drive's records of that identity (counted as files of
// one link until the file gained links) become its links. A file that lost
// a link the walk replaced (gone) may have been written through it first:
// its other links read their facts again. Returns whether any record changed.
bool FollowLinkedFiles(ItemNode* drive, const std::vector<HardLink>& walked, const std::unordered_set<uint64_t>& gone,
                       std::vector<HardLink>* driveLinks) {
    if (walked.empty() && gone.empty()) return false;
    std::unordered_map<uint64_t, const HardLink*> fresh;
    std::unordered_map<uint64_t, uint32_t> met;
    std::unordered_set<const ItemNode*> counted;
    for (const HardLink& link : walked) {
        fresh.emplace(link.fileId, &link);
        ++met[link.fileId];
        counted.insert(link.item);
    }
    bool changed = false;
    auto follow = [&changed](ItemNode* item, const ItemNode* now) {
        if (item->ownSize == now->ownSize && item->diskSize == now->diskSize && item->modified == now->modified)
            return;
        item->ownSize = now->ownSize;
        item->diskSize = now->diskSize;
        item->modified = now->modified;
        changed = true;
    };
    std::unordered_set<uint64_t> known;
    std::unordered_map<uint64_t, ItemNode> reread;
    for (HardLink& link : *driveLinks) {
        counted.insert(link.item);
        auto found = fresh.find(link.fileId);
        if (found == fresh.end() || found->second->volumeId != link.volumeId) {
            if (!gone.count(link.fileId)) continue;
            // The first of them read again stands for the file.
            auto read = reread.find(link.fileId);
            if (read == reread.end()) {
                char16_t path[PATH_CHARS];
                FolderEntry facts{};
                if (!ItemPath(path, PATH_CHARS, link.item) || !Device()->ReadEntryFactsAt(path, &facts) ||
                    facts.fileId != link.fileId)
                    continue;
                ItemNode now{};
                now.ownSize = facts.size;
                now.diskSize = facts.diskSize;
                now.modified = facts.modified;
                read = reread.emplace(link.fileId, now).first;
            }
            follow(link.item, &read->second);
            continue;
        }
        known.insert(link.fileId);
        follow(link.item, found->second->item);
        link.links = found->second->links;
    }
    std::unordered_set<uint64_t> missing;
    for (const auto& [id, link] : fresh) {
        if (!known.count(id) && met[id] < link->links) missing.insert(id);
    }
    if (missing.empty()) return changed;
    std::vector<ItemNode*> open = {drive};
    while (!open.empty()) {
        ItemNode* at = open.back();
        open.pop_back();
        for (uint32_t i = 0; i < at->childCount; ++i) {
            ItemNode* child = &at->children[i];
            if (child->flags & (ITEM_REMOVED | ITEM_DATABASE | ITEM_EXCLUDED)) continue;
            if (child->flags & ITEM_FOLDER) {
                if (!(child->flags & ITEM_FOLDER_AGAIN)) open.push_back(child);
                continue;
            }
            if (!missing.count(child->fileId) || counted.count(child)) continue;
            const HardLink* link = fresh[child->fileId];
            driveLinks->push_back({link->volumeId, link->fileId, child, link->links});
            follow(child, link->item);
            changed = true;
        }
    }
    return changed;
}

// What identifies a record that goes: enough to tell whether a new record
// is the same object.
struct KeptRecord {
    ItemNode record;
    std::u16string name;
};

KeptRecord Keep(const ItemNode* item) { return KeptRecord{*item, item->name}; }

bool SameAsKept(const KeptRecord& kept, const ItemNode* item) {
    ItemNode record = kept.record;
    record.name = kept.name.c_str();
    return SameObject(&record, item);
}

// The new record of kept among folder's entries, when it is the same object
// (and unchanged, where asked).
ItemNode* FindSame(ItemNode* folder, const KeptRecord& kept, bool unchanged = false) {
    ItemNode* child = FindChildByName(folder, kept.name.c_str());
    if (!child || (child->flags & ITEM_REMOVED) || !SameAsKept(kept, child)) return nullptr;
    return !unchanged || child->modified == kept.record.modified ? child : nullptr;
}


}  // namespace

void ReplaceFolderItems(ItemNode* folder, ItemNode* fresh, const std::vector<HardLink>& links) {
    ItemNode* drive = DriveOf(folder);
    // Which place the window shows, seen from folder: its rows, status and
    // picture may point into the old subtree, or show totals that change.
    const bool listedBelow = listedPlace && IsAtOrBelow(listedPlace, folder);
    const bool listedAbove = listedPlace && !listedBelow && IsAtOrBelow(folder, listedPlace);
    const bool relist = listedBelow || listedAbove;

    ForgetTreemapItems();
    ForgetFileKindsItems();
    WaitForScanKeeper();
    PathList* place = relist ? CurrentPlace() : nullptr;
    const bool filterOpen = relist && ListFilterOpen();
    const QString filterText = filterOpen && ListFilterField() ? ListFilterField()->text() : QString();
    QWidget* focus = QApplication::focusWidget();
    // The marks, the focused entry and the folders down to the listed place
    // live on records that go: each comes back only on the same object.
    std::vector<KeptRecord> placeChain, keptMarks;
    std::optional<KeptRecord> focusedEntry;
    if (listedBelow) {
        DiscardKeptPlace();
        for (const ItemNode* at = listedPlace; at && at != folder; at = at->parent) placeChain.push_back(Keep(at));
        for (uint32_t i = 0; i < listedPlace->childCount; ++i) {
            const ItemNode* entry = &listedPlace->children[i];
            if ((entry->flags & ITEM_MARKED) && !(entry->flags & ITEM_REMOVED)) keptMarks.push_back(Keep(entry));
        }
        if (const ListRow* row = FocusedListRow(); row && row->item && row->item->parent == listedPlace)
            focusedEntry = Keep(row->item);
        markedCount = 0;
        EnableCommand(CMD_EXPUNGE, false);
    }
    if (relist) {
        ClearList();
        ClearStatusParts();
    }
    const bool wasIncomplete = folder->flags & (ITEM_UNREADABLE | ITEM_INCOMPLETE);

    ItemNode* oldItems = folder->children;
    const uint32_t oldCount = folder->childCount;
    for (uint32_t i = 0; i < fresh->childCount; ++i) fresh->children[i].parent = folder;
    // The subfolders the walk did not enter keep what they held.
    CarriedSet carried;
    ItemNode freshFolder = *folder;
    freshFolder.children = fresh->children;
    freshFolder.childCount = fresh->childCount;
    CarryOver(oldItems, oldCount, &freshFolder, folder, &carried);

    // The drive's links that stay (outside the old blocks, or carried over)
    // and the walk's own; the first link of each file a walk of the drive
    // meets counts its blocks again.
    std::vector<HardLink> driveLinks;
    std::unordered_set<uint64_t> goneLinks;
    bool linksMoved = !links.empty();
    if (const std::vector<HardLink>* kept = drive ? KeptHardLinks(drive) : nullptr) {
        for (const HardLink& link : *kept) {
            if (InOldBlocks(link.item, folder, oldItems, oldCount)) {
                linksMoved = true;
                goneLinks.insert(link.fileId);
            } else {
                driveLinks.push_back(link);
            }
        }
    }

    QTreeWidgetItem* folderNode = TreeNodeOf(folder);
    folder->children = fresh->children;
    folder->childCount = fresh->childCount;
    // The folder tree's nodes follow while the old records can still be named.
    if (folderNode) MergeNodes(folderNode, folder, carried);
    constexpr uint32_t WALK_FLAGS = ITEM_UNREADABLE | ITEM_INCOMPLETE | ITEM_HOLDS_EXCLUDED | ITEM_EXCLUDED;
    folder->flags = (folder->flags & ~WALK_FLAGS) | (fresh->flags & WALK_FLAGS) | ITEM_SCANNED;
    folder->readError = fresh->readError;
    if (!(folder->flags & ITEM_DRIVE)) {
        // The folder's own blocks grow with its entries.
        folder->ownSize = fresh->ownSize;
        folder->diskSize = fresh->diskSize;
        folder->modified = fresh->modified;
    }
    fresh->children = nullptr;
    fresh->childCount = 0;
    FreeItemArray(oldItems, oldCount);

    if (drive && FollowLinkedFiles(drive, links, goneLinks, &driveLinks)) linksMoved = true;
    for (const HardLink& link : links) driveLinks.push_back(link);
    if (linksMoved) {
        for (const HardLink& link : driveLinks) link.item->flags &= ~ITEM_LINK_REPEAT;
        MarkLinkRepeats(&driveLinks);
    }
    if (drive) {
        if (linksMoved) KeepHardLinks(drive, driveLinks);
        // An unreadable folder that went takes its sign off the folders above.
        for (ItemNode* above = folder; above && !(above->flags & ITEM_ROOT); above = above->parent) {
            if (HoldsUnreadable(above))
                above->flags |= ITEM_INCOMPLETE;
            else
                above->flags &= ~ITEM_INCOMPLETE;
            if (above == drive) break;
        }
    }
    if (linksMoved && drive) {
        // A link's blocks may now count elsewhere in the drive: every total
        // below it is counted again, as a scan's end does.
        for (uint32_t i = 0; i < drive->childCount; ++i) ComputeTotals(&drive->children[i]);
    } else {
        if (folder->flags & ITEM_DRIVE) {
            for (uint32_t i = 0; i < folder->childCount; ++i) ComputeFreshTotals(&folder->children[i], carried);
        } else {
            ComputeFreshTotals(folder, carried);
        }
        // A drive's own total stays its capacity.
        for (ItemNode* above = folder->parent; above && !(above->flags & (ITEM_ROOT | ITEM_DRIVE)); above = above->parent)
            above->total = SaturatingAdd(SumVisibleTotals(above->children, above->childCount), CountedSize(above));
    }
    if (drive) {
        QueryDriveSpace(drive);
        if (wasIncomplete || (folder->flags & (ITEM_UNREADABLE | ITEM_INCOMPLETE))) {
            QString firstPath;
            const uint32_t unreadable = CountUnreadableFolders(drive, &firstPath);
            NoteUnreadable(drive, unreadable, firstPath);
        }
    }

    if (relist) {
        ItemNode* survivor = nullptr;
        if (listedBelow) {
            // The listed place is found again only through the same folders;
            // where one of them went or was replaced, the deepest that stayed
            // is listed, and the marks go with the place.
            ItemNode* at = folder;
            size_t k = placeChain.size();
            for (; k > 0; --k) {
                ItemNode* next = FindSame(at, placeChain[k - 1]);
                if (!next || !OpensAsPlace(next)) break;
                at = next;
            }
            if (k == 0) survivor = at;
            if (k != 0 || (focusedEntry && !FindSame(at, *focusedEntry))) {
                FreePathList(place);
                // Listed with no entry focused.
                PathList* none = NewPathNode(u"");
                place = none ? PlaceThrough(at, none) : nullptr;
            }
        }
        NavigateTo(place);
        // A place listed without its focused entry waits for the pending
        // selection: it is listed now, so that its marks come back at once.
        if (PendingSelectionArmed() && PendingItem() && !IsUnscannedDrive(PendingItem())) ApplyPendingSelection();
        if (survivor && listedPlace == survivor && !keptMarks.empty()) {
            WaitForScanKeeper();
            for (const KeptRecord& kept : keptMarks) {
                // A record carried over whole still holds its mark.
                if (ItemNode* entry = FindSame(survivor, kept, true)) {
                    entry->flags |= ITEM_MARKED;
                    ++markedCount;
                }
            }
            EnableCommand(CMD_EXPUNGE, markedCount > 0);
            if (listPane) listPane->viewport()->update();
        }
        if (filterOpen && listedPlace) {
            OpenListFilter();
            if (QLineEdit* field = ListFilterField()) field->setText(filterText);
            ApplyListFilter(filterText);
        }
        if (focus && focus != QApplication::focusWidget()) focus->setFocus(Qt::OtherFocusReason);
    }
    RefreshFileKinds();
}

void ForgetDriveScan(ItemNode* drive, bool gone) {
    ItemNode* rescanning = RescanningFolder();
    if (rescanning && DriveOf(rescanning) == drive) WaitForFolderRescan();
    // The drive list shows a drive that goes, and any place in it its items.
    const bool relist = listedPlace && (IsAtOrBelow(listedPlace, drive) || (gone && listedPlace == rootItem));
    ForgetTreemapItems();
    ForgetFileKindsItems();
    WaitForScanKeeper();
    ForgetWatchedDrive(drive);
    if (relist) {
        // Its marks go with its entries.
        DiscardKeptPlace();
        markedCount = 0;
        EnableCommand(CMD_EXPUNGE, false);
        ClearList();
        ClearStatusParts();
    }
    QTreeWidgetItem* node = TreeNodeOf(drive);
    DeleteTreeChildren(node);
    KeepHardLinks(drive, {});
    NoteUnreadable(drive, 0, QString());
    FreeItemArray(drive->children, drive->childCount);
    drive->children = nullptr;
    drive->childCount = 0;
    drive->flags &= ~(ITEM_SCANNED | ITEM_UNREADABLE | ITEM_INCOMPLETE | ITEM_HOLDS_EXCLUDED);
    if (gone) {
        drive->flags |= ITEM_REMOVED;
        DeleteTreeNode(node);
    } else if (node) {
        SetTreeNodeExpanded(node, false);
        SetTreeChildrenButton(node, true);
        QueryDriveSpace(drive);
    }
    if (relist) {
        SelectTreeNodeSilently(TreeRootNode());
        if (rootItem) ListPlace(rootItem);
    }
    RefreshFileKinds();
}
