/*
 * Keeps an earlier scan's tree beside the live one so that list rows, the status text and folders
 * can tell how sizes changed since that scan. StartComparison takes over the scan file's contents,
 * marks every earlier node and publishes the global placeComparison; EndComparison frees it all.
 * MatchListedFolder must run whenever the list shows a new folder: it finds that folder's path in
 * the earlier tree, stores the result in listedStanding and fills the match that RowChange,
 * GoneRecord and ComparisonStatusText then read. Places are matched by host path text, walking the
 * earlier folders one name at a time.
 */
#include "views/place_comparison.h"

#include <vector>

#include "model/format.h"
#include "model/item_tree.h"
#include "platform/host_names.h"
#include "resources/resource_ids.h"
#include "resources/resource_module.h"
#include "scan/scan_files.h"
#include "views/contents_list.h"
#include "views/size_choice.h"

// Null while no comparison is on; every entry point checks it first.
PlaceComparison* placeComparison = nullptr;

namespace {

// Where the listed folder stands against the earlier scan.
enum ListedPlace {
    LISTED_OUTSIDE,  // not at or below the earlier scan's root
    LISTED_NEW,      // below it, but the earlier scan has no such folder
    LISTED_MATCHED,
};
// Set by MatchListedFolder and reset by EndComparison; while it is LISTED_OUTSIDE, rows and the
// status text show no change.
ListedPlace listedStanding = LISTED_OUTSIDE;

// Walks the tree with an explicit stack rather than recursion; only children that have children of
// their own are pushed, but every child is flagged.
void FlagEarlier(ItemNode* root) {
    std::vector<ItemNode*> pending{root};
    while (!pending.empty()) {
        ItemNode* folder = pending.back();
        pending.pop_back();
        folder->flags |= ITEM_EARLIER;
        for (uint32_t i = 0; i < folder->childCount; ++i) {
            ItemNode* child = &folder->children[i];
            child->flags |= ITEM_EARLIER;
            if (child->childCount) pending.push_back(child);
        }
    }
}

// A lone "/" is kept, so "/" stays the root while "/home//" becomes "/home".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Where placePath lies against the earlier root, and the record there.
ListedPlace Locate(const std::string& placePath, const ItemNode** found) {
    *found = nullptr;
    if (!placeComparison || !placeComparison->earlier.root) return LISTED_OUTSIDE;
    const std::string root = WithoutTrailingSlash(placeComparison->earlier.rootPath);
    const std::string place = WithoutTrailingSlash(placePath);
    if (place == root) {
        *found = placeComparison->earlier.root;
        return LISTED_MATCHED;
    }
    // The separator is part of the prefix: with root "/data", "/database" fails the check and
    // counts as outside, not as a child named "base".
    const std::string prefix = root == "/" ? root : root + "/";
    if (place.compare(0, prefix.size(), prefix) != 0) return LISTED_OUTSIDE;
    const ItemNode* at = placeComparison->earlier.root;
    std::vector<char16_t> name;
    size_t start = prefix.size();
    // With root "/data" and place "/data/a/b", start is 6; the names "a" and then "b" are decoded
    // and looked up, and start reaches 10, past the size of 9, which ends the loop. A missing name
    // makes at null, which stops the walk and gives LISTED_NEW.
    while (at && start <= place.size()) {
        size_t end = place.find('/', start);
        if (end == std::string::npos) end = place.size();
        name.clear();
        DecodeHostName(place.data() + start, end - start, &name);
        name.push_back(0);
        at = FolderNamed(at, name.data());
        start = end + 1;
    }
    *found = at;
    return at ? LISTED_MATCHED : LISTED_NEW;
}

// "12/03 04:10": the earlier scan's date as the Modified column writes dates.
QString EarlierDateText() {
    // With no comparison, or a time of zero or less, the date text is empty.
    const int64_t time = placeComparison ? placeComparison->time : 0;
    if (time <= 0) return QString();
    char16_t text[32] = {};
    FormatModified(time, text, 32);
    return QString::fromUtf16(text);
}

QString ChangeSinceText(const SizeChange& change) {
    return SignedSizeText(change) + u' ' + StringText(STR_COMPARE_SINCE) + u' ' + EarlierDateText();
}

}  // namespace

void StartComparison(ScanFileContents* contents, const std::string& fileName, int64_t time) {
    EndComparison();
    auto* comparison = new PlaceComparison();
    // The caller is left with empty contents, so the tree belongs to the comparison alone from
    // here on.
    comparison->earlier = *contents;
    *contents = ScanFileContents{};
    // The links were kept for writing the tree again, which a comparison never does.
    comparison->earlier.hardLinks = {};
    comparison->fileName = fileName;
    comparison->time = time;
    if (comparison->earlier.root) FlagEarlier(comparison->earlier.root);
    // Published only after the tree is flagged, so readers never see a half-marked tree.
    placeComparison = comparison;
}

void EndComparison() {
    if (!placeComparison) return;
    // The earlier tree is freed before the struct that holds it is deleted.
    FreeScanFile(&placeComparison->earlier);
    delete placeComparison;
    placeComparison = nullptr;
    listedStanding = LISTED_OUTSIDE;
}

const ItemNode* EarlierPlaceOf(const std::string& placePath) {
    const ItemNode* found = nullptr;
    Locate(placePath, &found);
    return found;
}

uint32_t MatchListedFolder(const ItemNode* folder) {
    if (!placeComparison) return 0;
    PlaceComparison& comparison = *placeComparison;
    comparison.listed = folder;
    comparison.earlierListed = nullptr;
    comparison.match = FolderMatch{};
    // A null folder counts as outside, which leaves the match empty.
    listedStanding = folder ? Locate(ScannedHostPath(folder), &comparison.earlierListed) : LISTED_OUTSIDE;
    if (listedStanding == LISTED_OUTSIDE) return 0;
    MatchFolders(comparison.earlierListed, folder, &comparison.match);
    // The count of earlier entries missing now; GoneRecord takes 0 up to this count minus one.
    return static_cast<uint32_t>(comparison.match.gone.size());
}

const ItemNode* GoneRecord(uint32_t k) {
    // An index at or past the gone count, or a place with no earlier folder, gives null.
    if (!placeComparison || !placeComparison->earlierListed || k >= placeComparison->match.gone.size()) return nullptr;
    return &placeComparison->earlierListed->children[placeComparison->match.gone[k]];
}

bool ChangeColumnShown() { return placeComparison != nullptr && listMode == LIST_CONTENTS; }

bool RowChange(const ListRow* row, SizeChange* change, bool* isNew) {
    *isNew = false;
    if (!placeComparison || !row || !row->item || listedStanding == LISTED_OUTSIDE) return false;
    const ItemNode* item = row->item;
    // A gone earlier entry shown as a row: its whole earlier total counts as the change.
    if (IsEarlierRecord(item)) {
        *change = SizeChange{item->total != 0, item->total};
        return true;
    }
    // The object store's databases are in no scan file: nothing to compare.
    if (item->flags & ITEM_DATABASE) return false;
    const ItemNode* listed = placeComparison->listed;
    // Pointer bounds: the item must be one of the listed folder's children, so its offset is its
    // index into earlierOf.
    if (!listed || item < listed->children || item >= listed->children + listed->childCount) return false;
    const uint32_t index = static_cast<uint32_t>(item - listed->children);
    const uint32_t earlier = index < placeComparison->match.earlierOf.size() ? placeComparison->match.earlierOf[index]
                                                                              : COMPARE_NONE;
    // No earlier counterpart: the row is new and its change is its full size.
    if (earlier == COMPARE_NONE) {
        *isNew = true;
        *change = SizeChange{false, item->total};
        return true;
    }
    *change = ChangeBetween(placeComparison->earlierListed->children[earlier].total, item->total);
    return true;
}

QString SignedSizeText(const SizeChange& change) {
    // A zero change gets no sign.
    if (change.magnitude == 0) return SizeText(0);
    return (change.negative ? u'-' : u'+') + SizeText(change.magnitude);
}

QString ChangeCellText(const ListRow* row) {
    SizeChange change;
    bool isNew = false;
    if (!RowChange(row, &change, &isNew)) return QString();
    if (isNew) return StringText(STR_CHANGE_NEW);
    return SignedSizeText(change);
}

QString ComparisonStatusText() {
    // Only the contents list mode shows this text, and only for a place at or below the earlier
    // root.
    if (!placeComparison || listMode != LIST_CONTENTS || listedStanding == LISTED_OUTSIDE || !placeComparison->listed)
        return QString();
    const uint64_t before = PlaceTotal(placeComparison->earlierListed);
    return ChangeSinceText(ChangeBetween(before, PlaceTotal(placeComparison->listed)));
}

QString FolderChangeText(const ItemNode* folder) {
    // Unscanned folders and the root get no text.
    if (!placeComparison || !folder || !(folder->flags & ITEM_SCANNED) || (folder->flags & ITEM_ROOT))
        return QString();
    const ItemNode* earlier = nullptr;
    if (Locate(ScannedHostPath(folder), &earlier) == LISTED_OUTSIDE) return QString();
    if (!earlier) return StringText(STR_CHANGE_NEW) + u' ' + StringText(STR_COMPARE_SINCE) + u' ' + EarlierDateText();
    return ChangeSinceText(ChangeBetween(PlaceTotal(earlier), PlaceTotal(folder)));
}

void RecountComparison() {
    // Totals of the earlier tree are computed again after a change to it.
    if (placeComparison && placeComparison->earlier.root) ComputeTotals(placeComparison->earlier.root);
}
