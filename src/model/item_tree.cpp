/*
 * Builds and keeps the in-memory storage tree. CreateRootItem makes the root, whose children are
 * the drives from EnumerateDrives. ListFolder and BuildFolderLevel turn a device listing into one
 * folder level, and ListDatabasesOf does the same for the database folder. Each level is a single
 * calloc'd block: its records first, then their names. ComputeTotals and SetSizeCount derive the
 * totals, and FreeItemArray and FreeItemTree release blocks from the bottom up. The state they
 * share is rootItem, sizeCount, databaseFolderName and a per-thread scratch listing, and each new
 * use of that listing empties the last one.
 */
#include "model/item_tree.h"

#include <cstdlib>
#include <vector>

#include "model/file_drives.h"
#include "model/path_list.h"
#include "model/text.h"
#include "platform/storage_device.h"
#include "platform/machine_name.h"
#include "platform/platform_kind.h"

// The tree's single root; IsDriveName reads its children, and FreeItemTree sets it back to null.
ItemNode* rootItem = nullptr;
SizeCount sizeCount = SIZE_DISK_USAGE;
// The name of the folder BuildFolderLevel appends last to the store root's level; its length is
// measured again on every build.
char16_t databaseFolderName[DATABASE_NAME_CHARS] = u"Database";

namespace {

const char16_t ROOT_NAME_PALMSIZE[] = u"My Palm-size PC";
const char16_t ROOT_NAME_HANDHELD[] = u"My Handheld PC";
// A host name has at most 64 characters; a pretty one may be longer.
constexpr int ROOT_NAME_CHARS = 256;

bool IsDotEntry(const char16_t* name, uint32_t length) {
    return (length == 1 && name[0] == u'.') || (length == 2 && name[0] == u'.' && name[1] == u'.');
}

// Whether name equals the name of a child of the root: the folders through
// which the storage cards appear in "\". A card gone (unmounted) leaves a
// folder of "\" behind.
bool IsDriveName(const char16_t* name) {
    // Before a root exists, no name counts as a drive's, so nothing is left out.
    if (!rootItem) return false;
    for (uint32_t i = 0; i < rootItem->childCount; ++i) {
        // Scan-file drives and removed drives have no mount folder in "\" to hide.
        if (rootItem->children[i].flags & (ITEM_FROM_FILE | ITEM_REMOVED)) continue;
        if (CompareNames(rootItem->children[i].name, name) == 0) return true;
    }
    return false;
}

// The scratch listing of the calling thread, reused folder after folder.
FolderListing& Scratch() {
    // Clearing on every call means a second Scratch on the same thread empties what the first
    // returned. EnumerateDrives keeps pointers into its entries until it has copied their names.
    thread_local FolderListing listing;
    listing.Clear();
    return listing;
}

}  // namespace

// Zero-filled, so flags, sizes, children and name terminators start at 0; null when calloc fails.
ItemNode* AllocateItemBlock(size_t count, size_t nameChars) {
    return static_cast<ItemNode*>(
        std::calloc(1, count * sizeof(ItemNode) + nameChars * sizeof(char16_t)));
}

char16_t* NameTail(ItemNode* block, size_t count) {
    // Names start right after the last of count records: for count 3, at block + 3.
    return reinterpret_cast<char16_t*>(block + count);
}

ItemNode* CreateRootItem() {
    const char16_t* name = platformKind == PLATFORM_PALMSIZE ? ROOT_NAME_PALMSIZE : ROOT_NAME_HANDHELD;
    // A desktop computer is no handheld: its root is named after the machine.
    char16_t machine[ROOT_NAME_CHARS];
    if (platformKind == PLATFORM_OTHER) {
        MachineName(machine, ROOT_NAME_CHARS);
        // An empty machine name keeps the handheld root name.
        if (machine[0]) name = machine;
    }
    size_t length = TextLength(name);
    ItemNode* root = AllocateItemBlock(1, length + 1);
    if (root) {
        char16_t* tail = NameTail(root, 1);
        CopyText(tail, name, length);
        root->name = tail;
        root->flags = ITEM_ROOT;
        rootItem = root;
        // If the drive block cannot be allocated, the root keeps no children and a count of 0.
        root->childCount = EnumerateDrives(root, &root->children);
    }
    return root;
}

uint32_t EnumerateDrives(ItemNode* parent, ItemNode** items) {
    *items = nullptr;
    FolderListing& listing = Scratch();
    // The object store first, so it ends up last once the order is reversed.
    std::vector<const FolderEntry*> cards;
    // If "\" cannot be read, no cards are found, but the store is still listed.
    if (Device()->ReadFolder(u"\\", &listing)) {
        for (const FolderEntry& entry : listing.entries) {
            if (entry.attributes == FILE_ATTR_INVALID) continue;
            // Both bits must be set: a plain folder of "\" is no card.
            if ((entry.attributes & (FILE_ATTR_DIRECTORY | FILE_ATTR_VOLUME)) ==
                (FILE_ATTR_DIRECTORY | FILE_ATTR_VOLUME))
                cards.push_back(&entry);
        }
    }
    // The slots of opened scan files come first, so the machine's own
    // drives keep their order and the object store stays last.
    const size_t slots = FileDriveSlotCount();
    // One record for each scan-file slot, each card and the store: 1 slot and cards A, B give 4.
    size_t count = slots + cards.size() + 1;
    size_t nameChars = 2;  // "\" and its NUL
    for (const FolderEntry* card : cards) nameChars += card->nameLength + 1;
    ItemNode* block = AllocateItemBlock(count, nameChars);
    if (!block) return 0;
    FillFileDriveSlots(parent, block);

    char16_t* tail = NameTail(block, count);
    for (size_t i = slots; i < count; ++i) {
        ItemNode* drive = &block[i];
        drive->parent = parent;
        drive->name = tail;
        if (i + 1 < count) {
            // Cards are taken from the end: with 1 slot and cards A, B, block[1] is B, block[2] is
            // A and block[3] is the store "\".
            const FolderEntry* card = cards[cards.size() - 1 - (i - slots)];
            tail = CopyText(tail, &listing.names[card->nameOffset], card->nameLength);
        } else {
            tail = CopyText(tail, u"\\", 1);
        }
        drive->flags = ITEM_DRIVE;
        // If the space query fails, the drive keeps the zero sizes of the fresh block.
        QueryDriveSpace(drive);
    }
    *items = block;
    return static_cast<uint32_t>(count);
}

void QueryDriveSpace(ItemNode* drive) {
    // A scan file's drive is as big as what the file holds, and full.
    if (drive->flags & ITEM_FROM_FILE) {
        // The drive reads as full: its capacity and used bytes are both the sum of its visible
        // entries' totals.
        drive->total = drive->ownSize = SumVisibleTotals(drive->children, drive->childCount);
        return;
    }
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    // On failure the drive keeps whatever sizes it already had.
    if (!Device()->VolumeSpace(drive->name, &totalBytes, &freeBytes)) return;
    drive->total = totalBytes;
    // A volume that reports more free than total bytes is treated as full
    // of nothing rather than wrapped round to an absurd used size.
    drive->ownSize = freeBytes < totalBytes ? totalBytes - freeBytes : 0;
}

uint32_t ListFolder(const char16_t* pattern, ItemNode* parent, bool isStoreRoot, ItemNode** items) {
    *items = nullptr;
    // The folder is the pattern without its "*.*".
    size_t patternLength = TextLength(pattern);
    size_t folderLength = patternLength;
    // For "\Windows\*.*" the folder read is "\Windows\"; a pattern without that ending is read as
    // given.
    if (folderLength >= 3 && pattern[folderLength - 3] == u'*' && pattern[folderLength - 2] == u'.' &&
        pattern[folderLength - 1] == u'*')
        folderLength -= 3;
    thread_local std::vector<char16_t> folder;
    folder.assign(pattern, pattern + folderLength);
    folder.push_back(0);

    FolderListing& listing = Scratch();
    // An unreadable folder builds as an empty one, which at the store root can still get the
    // database folder.
    if (!Device()->ReadFolder(folder.data(), &listing)) listing.Clear();
    return BuildFolderLevel(&listing, parent, isStoreRoot, isStoreRoot && HoldsObjectStore(Device()), items);
}

const char16_t* EntryName(const FolderListing& listing, const FolderEntry& entry, std::vector<char16_t>* scratch,
                          size_t* length) {
    scratch->clear();
    // A listing with a decoder holds host-encoded names, which are turned into UTF-16 here;
    // otherwise the listed UTF-16 names are copied.
    if (listing.decodeName) {
        *length = listing.decodeName(&listing.hostNames[entry.hostNameOffset], entry.nameLength, scratch);
    } else {
        const char16_t* text = listing.names.data() + entry.nameOffset;
        scratch->assign(text, text + entry.nameLength);
        *length = entry.nameLength;
    }
    // The returned text lives in scratch and is overwritten by the next call with the same buffer.
    scratch->push_back(0);
    return scratch->data();
}

bool KeepsEntry(const FolderEntry& entry, const char16_t* name, size_t length) {
    if (entry.attributes == FILE_ATTR_INVALID) return false;
    // Files in ROM are left out; folders in ROM stay and are flagged ITEM_ROM.
    if ((entry.attributes & FILE_ATTR_INROM) && !(entry.attributes & FILE_ATTR_DIRECTORY)) return false;
    return !IsDotEntry(name, static_cast<uint32_t>(length));
}

void FillRecord(ItemNode* record, const FolderEntry& entry) {
    // The flags are assigned rather than or-ed because the record is fresh and zero; a file's
    // flags are still 0 at this point.
    if (entry.attributes & FILE_ATTR_DIRECTORY)
        record->flags = (entry.attributes & FILE_ATTR_INROM) ? (ITEM_FOLDER | ITEM_ROM) : ITEM_FOLDER;
    if (entry.attributes & FILE_ATTR_LINK) record->flags |= ITEM_LINK;
    record->ownSize = entry.size;
    record->diskSize = entry.diskSize;
    record->modified = entry.modified;
    record->fileId = entry.fileId;
    if (entry.attributes & FILE_ATTR_EXCLUDED) {
        // Listed, but neither counted nor entered.
        record->flags |= ITEM_EXCLUDED | ((entry.attributes & FILE_ATTR_DIRECTORY) ? uint32_t(ITEM_SCANNED) : 0u);
        record->ownSize = 0;
        record->diskSize = 0;
        record->modified = 0;
    }
    if (entry.error) {
        // Listed, but its facts could not be read: its sizes are unknown.
        record->flags |= ITEM_UNREADABLE;
        record->readError = entry.error;
    }
}

bool HoldsObjectStore(StorageDevice* device) {
    std::vector<DatabaseInfo> databases;
    // Only whether the database list can be read matters; the list itself is dropped.
    return device->ReadDatabases(&databases);
}

uint32_t BuildFolderLevel(FolderListing* listing, ItemNode* parent, bool isStoreRoot, bool databaseFolder,
                          ItemNode** items) {
    *items = nullptr;
    // Keep the entries the skip rules let through, flagging the others out
    // by turning their attributes invalid.
    size_t count = 0;
    size_t nameChars = 0;
    thread_local std::vector<char16_t> name;
    for (FolderEntry& entry : listing->entries) {
        size_t length = 0;
        const char16_t* text =
            entry.attributes == FILE_ATTR_INVALID ? u"" : EntryName(*listing, entry, &name, &length);
        // Dropped entries are marked invalid in the listing itself, so the second pass skips them
        // without testing again. At the store root, folders named like a drive are card mount
        // points and are left to the drives.
        if (!KeepsEntry(entry, text, length) || (isStoreRoot && IsDriveName(text))) {
            entry.attributes = FILE_ATTR_INVALID;
            continue;
        }
        ++count;
        nameChars += length + 1;
    }
    size_t databaseNameLength = TextLength(databaseFolderName);
    // Only the store root gets the database folder, whatever the caller passed.
    databaseFolder = databaseFolder && isStoreRoot;
    if (databaseFolder) {
        ++count;
        nameChars += databaseNameLength + 1;
    }
    // An empty level yields 0 and no block.
    if (count == 0) return 0;
    ItemNode* block = AllocateItemBlock(count, nameChars);
    if (!block) return 0;

    // Records in the reverse of enumeration order, names in record order.
    char16_t* tail = NameTail(block, count);
    ItemNode* record = block;
    // Records are written from the last entry back: entries x, y, z become records z, y, x, with
    // the names in that same order.
    for (size_t i = listing->entries.size(); i-- > 0;) {
        const FolderEntry& entry = listing->entries[i];
        if (entry.attributes == FILE_ATTR_INVALID) continue;
        record->parent = parent;
        record->name = tail;
        size_t length = 0;
        const char16_t* text = EntryName(*listing, entry, &name, &length);
        tail = CopyText(tail, text, length);
        FillRecord(record, entry);
        ++record;
    }
    if (databaseFolder) {
        record->parent = parent;
        record->name = tail;
        CopyText(tail, databaseFolderName, databaseNameLength);
        // It is the last record and has no sizes of its own.
        record->flags = ITEM_FOLDER | ITEM_DATABASE;
    }
    *items = block;
    return static_cast<uint32_t>(count);
}

uint32_t ListDatabases(ItemNode* databaseFolder, ItemNode** items) {
    return ListDatabasesOf(Device(), databaseFolder, items);
}

uint32_t ListDatabasesOf(StorageDevice* device, ItemNode* databaseFolder, ItemNode** items) {
    *items = nullptr;
    std::vector<DatabaseInfo> databases;
    if (!device->ReadDatabases(&databases) || databases.empty()) return 0;
    size_t nameChars = 0;
    for (DatabaseInfo& database : databases) {
        // A terminator at index 31 makes TextLength and CopyText stop inside the name.
        database.name[31] = 0;
        nameChars += TextLength(database.name) + 1;
    }
    ItemNode* block = AllocateItemBlock(databases.size(), nameChars);
    if (!block) return 0;
    char16_t* tail = NameTail(block, databases.size());
    for (size_t i = 0; i < databases.size(); ++i) {
        block[i].parent = databaseFolder;
        block[i].name = tail;
        tail = CopyText(tail, databases[i].name, TextLength(databases[i].name));
        block[i].flags = ITEM_DATABASE;
        block[i].ownSize = databases[i].size;
        // A database's disk size is taken to be its size.
        block[i].diskSize = databases[i].size;
        block[i].modified = TimeStampOfFileTime(databases[i].modified);
    }
    *items = block;
    return static_cast<uint32_t>(databases.size());
}

void ComputeTotals(ItemNode* item) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < item->childCount; ++i) {
        ItemNode* child = &item->children[i];
        if (child->flags & ITEM_REMOVED) continue;
        ComputeTotals(child);
        // A saturating sum keeps a huge subtree at the maximum instead of wrapping round.
        sum = SaturatingAdd(sum, child->total);
    }
    item->total = SaturatingAdd(sum, CountedSize(item));
}

void SetSizeCount(SizeCount count) {
    sizeCount = count;
    if (!rootItem) return;
    for (uint32_t d = 0; d < rootItem->childCount; ++d) {
        ItemNode* drive = &rootItem->children[d];
        // Only scanned drives are recomputed. A live drive's own total is its capacity and stays,
        // while a scan-file drive is summed again from the new totals.
        if (!(drive->flags & ITEM_SCANNED)) continue;
        for (uint32_t i = 0; i < drive->childCount; ++i) ComputeTotals(&drive->children[i]);
        if (drive->flags & ITEM_FROM_FILE) QueryDriveSpace(drive);
    }
}

uint64_t SumVisibleTotals(const ItemNode* items, uint32_t count) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(items[i].flags & ITEM_REMOVED)) sum = SaturatingAdd(sum, items[i].total);
    }
    return sum;
}

uint32_t CountVisibleItems(const ItemNode* items, uint32_t count) {
    uint32_t visible = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(items[i].flags & ITEM_REMOVED)) ++visible;
    }
    return visible;
}

bool HoldsVisibleFolder(const ItemNode* items, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!(items[i].flags & ITEM_REMOVED) && OpensAsPlace(&items[i])) return true;
    }
    return false;
}

bool SameObject(const ItemNode* before, const ItemNode* after) {
    constexpr uint32_t KIND = ITEM_FOLDER | ITEM_LINK | ITEM_DATABASE;
    if ((before->flags & KIND) != (after->flags & KIND) || before->fileId != after->fileId) return false;
    // Names are compared exactly, unit by unit, not with CompareNames; two missing names match,
    // and a single missing one does not.
    const char16_t* a = before->name;
    const char16_t* b = after->name;
    if (!a || !b) return a == b;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

bool SameUnchanged(const ItemNode* before, const ItemNode* after) {
    return before->modified == after->modified && SameObject(before, after);
}

void FreeItemArray(ItemNode* items, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // Child blocks are freed before the block holding their records; names go with their
        // block.
        if (items[i].children) FreeItemArray(items[i].children, items[i].childCount);
    }
    // An empty level has no block, so nothing is freed when count is 0.
    if (count > 0) std::free(items);
}

void FreeItemTree() {
    if (!rootItem) return;
    FreeItemArray(rootItem->children, rootItem->childCount);
    // The root is a block of its own, freed after its children.
    std::free(rootItem);
    rootItem = nullptr;
}
