#include "scan/folder_rescan.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <thread>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "deletion/expunge.h"
#include "model/item_tree.h"
#include "model/path_list.h"
#include "model/scan_engine.h"
#include "platform/command_actions.h"
#include "platform/nested_loops.h"
#include "platform/storage_device.h"
#include "resources/resource_ids.h"
#include "resources/resource_module.h"
#include "scan/exclusions.h"
#include "scan/item_tree_owner.h"
#include "scan/navigation.h"
#include "scan/scan_control.h"
#include "scan/scan_files.h"
#include "scan/scan_keeper.h"
#include "views/status_bar.h"
#include "views/treemap_pane.h"
#include "model/display_name.h"
#include "model/file_drives.h"

namespace {

// The path of folder below top, its names joined by "/", which no name
// holds; empty for top itself.
std::u16string PathBelow(const ItemNode* folder, const ItemNode* top) {
    std::vector<const char16_t*> names;
    for (const ItemNode* at = folder; at && at != top; at = at->parent) names.push_back(at->name);
    std::u16string path;
    for (size_t k = names.size(); k-- > 0;) {
        path += names[k];
        if (k) path.push_back(u'/');
    }
    return path;
}

// Which subfolders a rescan for changes enters: the folders listed again
// (the changed ones and those on the way to them, each with the identity its
// record had), and for each the identities and times of the subfolders it
// held by name. A subfolder is left to keep what it held only when it is the
// same folder, unchanged, and every folder above it up to the top is the
// same object as before; anything else is new and walked whole.
struct EnterPlan {
    std::unordered_map<std::u16string, uint64_t> listed;
    std::unordered_map<std::u16string, std::unordered_map<std::u16string, std::pair<uint64_t, int64_t>>> held;

    bool Enters(const ItemNode* folder, const ItemNode* top) const {
        const std::u16string above = PathBelow(folder->parent, top);
        // Below a new folder everything is new.
        if (!listed.count(above)) return true;
        // A folder on the way that is another object than the one listed
        // holds nothing of the old tree.
        for (const ItemNode* at = folder->parent; at && at != top; at = at->parent) {
            auto was = listed.find(PathBelow(at, top));
            if (was == listed.end() || was->second != at->fileId) return true;
        }
        std::u16string path = above;
        if (!path.empty()) path.push_back(u'/');
        path += folder->name;
        if (listed.count(path)) return true;
        auto known = held.find(above);
        if (known == held.end()) return true;
        auto same = known->second.find(folder->name);
        return same == known->second.end() ||
               same->second != std::pair<uint64_t, int64_t>(folder->fileId, folder->modified);
    }
};

// How long an ended walk waits before it tries again to be put in place.
constexpr int RESCAN_RETRY_MS = 50;

// The one rescan at a time: its engine, the folder and the stand-in the
// engine attaches the new subtree to.
class FolderRescanner {
public:
    bool Start(ItemNode* folder, bool shown, const std::vector<const ItemNode*>* changed);
    void OnEnded(ScanEngine* ended);
    void WaitAndDrop();
    ItemNode* Folder() const { return engine ? folder : nullptr; }
    uint64_t Applied() const { return applied; }
    void (*listener)(ItemNode* folder, bool applied) = nullptr;
    ScanEngine::FolderOpened (*walkHook)(const ItemNode* folder) = nullptr;

private:
    void TryToApply();
    void End(bool put);

    ScanEngine* engine = nullptr;
    ItemNode* folder = nullptr;
    ItemNode standIn{};
    bool ended = false;
    bool dropping = false;
    bool shown = false;
    QPointer<QTimer> retry;
    uint64_t applied = 0;

public:
    // While set, no rescan starts but the one that carries a rescan on to
    // the parent of a folder that was replaced.
    bool held = false;
};

FolderRescanner rescanner;

bool FolderRescanner::Start(ItemNode* target, bool show, const std::vector<const ItemNode*>* changed) {
    if (engine || held || !CanRescanFolder(target) || !TreeMayChange()) return false;
    folder = target;
    // The stand-in has the folder's name and place, so the walk finds its
    // path, and nothing below it yet.
    standIn = *target;
    standIn.children = nullptr;
    standIn.childCount = 0;
    standIn.flags = target->flags & ~(ITEM_SCANNED | ITEM_UNREADABLE | ITEM_INCOMPLETE | ITEM_HOLDS_EXCLUDED |
                                      ITEM_MARKED | ITEM_SCANNING);
    standIn.readError = 0;
    engine = new ScanEngine(Device());
    engine->SetExcludes(&WindowExcludes());
    engine->SetExcludeBase(DriveOf(target));
    engine->SetExcludeBasePath(ScannedHostPath(DriveOf(target)));
    // A bind mount below the folder that shows a folder above it is told as
    // the drive's walk tells it.
    engine->SetCheckAboveTop(true);
    if (walkHook) engine->SetFolderOpened(walkHook(target));
    if (changed) {
        auto plan = std::make_shared<EnterPlan>();
        plan->listed.emplace(std::u16string(), target->fileId);
        for (const ItemNode* folder : *changed) {
            for (const ItemNode* at = folder; at && at != target; at = at->parent) {
                if (!plan->listed.emplace(PathBelow(at, target), at->fileId).second) break;
            }
        }
        // The subfolders each listed folder held, found from the top down.
        std::vector<const ItemNode*> open = {target};
        while (!open.empty()) {
            const ItemNode* folder = open.back();
            open.pop_back();
            const std::u16string path = PathBelow(folder, target);
            auto& names = plan->held[path];
            for (uint32_t i = 0; i < folder->childCount; ++i) {
                const ItemNode* child = &folder->children[i];
                if (!(child->flags & ITEM_FOLDER) || (child->flags & ITEM_REMOVED)) continue;
                // One that could not be read is tried again: its permissions
                // may have changed without a change in it. So is a cache
                // folder: its tag may have changed, which no event names it
                // for (changes in a folder left out tell its parent).
                if (!(child->flags & (ITEM_UNREADABLE | ITEM_EXCLUDED)))
                    names.emplace(child->name, std::pair<uint64_t, int64_t>(child->fileId, child->modified));
                std::u16string below = path;
                if (!below.empty()) below.push_back(u'/');
                below += child->name;
                if (plan->listed.count(below)) open.push_back(child);
            }
        }
        const ItemNode* top = &standIn;
        engine->SetEnterFilter([plan, top](const ItemNode* folder) { return plan->Enters(folder, top); });
    }
    ended = false;
    dropping = false;
    shown = show;
    ScanEngine* started = engine;
    auto report = [started] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [started] { rescanner.OnEnded(started); }, Qt::QueuedConnection);
    };
    // A rescan for changes lists few folders: as many threads as cores, none
    // waiting in reserve.
    const int threads = changed ? std::max(2, static_cast<int>(std::thread::hardware_concurrency())) : 0;
    if (!engine->Start(&standIn, threads, report)) {
        delete engine;
        engine = nullptr;
        folder = nullptr;
        return false;
    }
    if (shown) {
        QString text = StringText(STR_RESCANNING).arg(ItemDisplayPath(target));
        std::u16string notice = text.toStdU16String();
        if (QTimer* restore = StatusRestoreTimer()) restore->stop();
        SetStatusSimple(true);
        SetStatusSimpleText(notice.c_str());
    }
    UpdateRescanCommand();
    return true;
}

void FolderRescanner::OnEnded(ScanEngine* finished) {
    if (finished != engine) return;
    ended = true;
    TryToApply();
}

void FolderRescanner::TryToApply() {
    if (!engine || !ended) return;
    // A kept scan being written reads the records: it is not waited for,
    // the new subtree goes in once it is done.
    const bool keeperBusy = scanKeeper && scanKeeper->Busy();
    if (!dropping && (!TreeMayChange() || TreemapWaiting() || keeperBusy)) {
        // Put in place once the scan, the expunge, the question or the
        // writing of the kept scan is over.
        if (!retry) {
            retry = new QTimer(QCoreApplication::instance());
            retry->setSingleShot(true);
            retry->setObjectName(QStringLiteral("rescanRetryTimer"));
            QObject::connect(retry, &QTimer::timeout, retry, [] { rescanner.TryToApply(); });
        }
        retry->start(RESCAN_RETRY_MS);
        return;
    }
    if (retry) retry->stop();
    const bool complete = engine->Finish() == SCAN_COMPLETE;
    // The folder at the place walked is another object than the one the tree
    // holds (it was replaced, or it went): the tree's record stands for an
    // object no longer there, so its parent is walked again instead, where
    // the new one is new and carries nothing of the old.
    ItemNode* replacedIn = nullptr;
    if (complete && !dropping && folder->fileId && engine->TopFolderId() != folder->fileId &&
        !(folder->flags & ITEM_DRIVE) && CanRescanFolder(folder->parent))
        replacedIn = folder->parent;
    // A folder removed meanwhile (an expunge) stays removed.
    const bool put = complete && !dropping && !replacedIn && !(folder->flags & ITEM_REMOVED);
    if (put) {
        if (!(folder->flags & ITEM_DRIVE)) {
            char16_t path[PATH_CHARS];
            FolderEntry facts{};
            if (ItemPath(path, PATH_CHARS, folder) && Device()->ReadEntryFactsAt(path, &facts)) {
                // A folder that became a cache counts nothing of its own, as
                // a scan of the drive would count it.
                const bool cache = standIn.flags & ITEM_EXCLUDED;
                standIn.ownSize = cache ? 0 : facts.size;
                standIn.diskSize = cache ? 0 : facts.diskSize;
                standIn.modified = facts.modified;
            }
        }
        ReplaceFolderItems(folder, &standIn, engine->HardLinks());
        ++applied;
    } else if (complete) {
        FreeItemArray(standIn.children, standIn.childCount);
    }
    standIn.children = nullptr;
    standIn.childCount = 0;
    const bool wasShown = shown;
    End(put);
    if (replacedIn && !RescanningFolder()) {
        const std::vector<const ItemNode*> changed = {replacedIn};
        const bool wasHeld = held;
        held = false;
        StartFolderRescan(replacedIn, wasShown, &changed);
        held = wasHeld;
    }
}

void FolderRescanner::End(bool put) {
    delete engine;
    engine = nullptr;
    ItemNode* was = folder;
    folder = nullptr;
    ended = false;
    if (shown && scanState == SCAN_IDLE) SetStatusSimple(false);
    shown = false;
    UpdateRescanCommand();
    if (listener && !dropping) listener(was, put);
    dropping = false;
}

void FolderRescanner::WaitAndDrop() {
    if (!engine) return;
    dropping = true;
    engine->RequestStop();
    if (ended) {
        TryToApply();
        return;
    }
    NestedLoop loop;
    while (engine) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

bool CanRescanFolder(const ItemNode* folder) {
    if (!folder || !OpensAsPlace(folder) || !(folder->flags & ITEM_SCANNED)) return false;
    if (folder->flags & (ITEM_ROOT | ITEM_REMOVED | ITEM_EARLIER | ITEM_EXCLUDED | ITEM_FOLDER_AGAIN | ITEM_DATABASE))
        return false;
    return !IsFromScanFile(folder);
}

bool StartFolderRescan(ItemNode* folder, bool shown, const std::vector<const ItemNode*>* changed) {
    return rescanner.Start(folder, shown, changed);
}

ItemNode* RescanningFolder() { return rescanner.Folder(); }

void WaitForFolderRescan() { rescanner.WaitAndDrop(); }

void SettleFolderRescan() {
    if (!rescanner.Folder()) return;
    // Inside a question or while a scan runs it could not be put in place:
    // it is stopped instead.
    if (InsideNestedLoop() || scanState != SCAN_IDLE || ScanWorkerAlive()) {
        rescanner.WaitAndDrop();
        return;
    }
    const bool wasHeld = rescanner.held;
    rescanner.held = true;
    while (rescanner.Folder())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    rescanner.held = wasHeld;
}

void RescanFolderCommand() {
    if (!listedPlace || RescanningFolder()) return;
    StartFolderRescan(listedPlace, true);
}

void UpdateRescanCommand() {
    EnableCommand(CMD_RESCAN_FOLDER, listedPlace && CanRescanFolder(listedPlace) && !RescanningFolder() &&
                                         scanState == SCAN_IDLE);
}

uint64_t AppliedRescanCount() { return rescanner.Applied(); }

void SetRescanEndedListener(void (*listener)(ItemNode* folder, bool applied)) { rescanner.listener = listener; }

void SetRescanWalkHook(ScanEngine::FolderOpened (*hook)(const ItemNode* folder)) { rescanner.walkHook = hook; }

bool TreeMayChange() {
    return scanState == SCAN_IDLE && !ScanWorkerAlive() && !ExpungeRunning() && !InsideNestedLoop();
}
