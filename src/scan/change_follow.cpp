#include "scan/change_follow.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/display_name.h"
#include "model/file_drives.h"
#include "model/item_tree.h"
#include "model/path_list.h"
#include "model/scan_file.h"
#include "model/text.h"
#include "platform/change_watch.h"
#include "platform/command_actions.h"
#include "platform/host_device.h"
#include "platform/host_names.h"
#include "resources/resource_ids.h"
#include "resources/resource_module.h"
#include "scan/folder_rescan.h"
#include "scan/item_tree_owner.h"
#include "scan/scan_control.h"
#include "scan/scan_files.h"
#include "views/status_bar.h"

bool followChanges = true;
size_t folderWatchLimit = SIZE_MAX;
bool watchWholeFileSystems = true;

namespace {

// The first change of a burst waits this long for the rest of it.
constexpr int FOLLOW_SETTLE_MS = 100;
// A subtree is walked again at most this often.
constexpr int FOLLOW_INTERVAL_MS = 1000;
// How soon a rescan that could not start now is tried again.
constexpr int FOLLOW_RETRY_MS = 200;

struct WatchedDrive {
    ItemNode* drive;
    std::string hostPath;  // as the kernel writes it: links resolved
    dev_t device;          // the file system at hostPath when it was watched
    bool byFolder;         // inotify on each folder, not one mark on its file system
};

// The state of following: the kernel's watch, the drives it covers, the
// folders found stale, the drives owed a whole walk (changes were missed on
// them), and when each drive was last walked again.
class ChangeFollower {
public:
    void SetUp(QObject* owner);
    void Forget();
    void WatchDrive(ItemNode* drive);
    void WatchPlace(ItemNode* place);
    void ForgetDrive(ItemNode* drive);
    ScanEngine::FolderOpened WalkHook(const ItemNode* folder) const;
    void OnRescanEnded(ItemNode* folder, bool applied);
    void OnReported();
    void Process();
    void Schedule(int milliseconds);
    bool Settled() const;
    bool InPart() const { return inPart; }

private:
    bool EnsureWatch();
    const WatchedDrive* Watched(const ItemNode* drive) const;
    ItemNode* FolderOf(const std::string& path) const;
    void NoteInPart();
    void CheckMounts();
    void ForgetStaleOn(const ItemNode* drive);
    QString MissedNote(const ItemNode* drive) const;
    void ShowMissedNote();

    QPointer<QTimer> timer;
    // Shared with the walks that watch folders as they list them.
    std::shared_ptr<ChangeWatch> watch;
    std::vector<WatchedDrive> drives;
    std::set<std::string> stale;
    std::vector<ItemNode*> missed;
    ItemNode* walkedWhole = nullptr;  // the missed drive whose whole walk runs
    QString missedNote;               // the status text that tells of it
    bool mountsChanged = false;
    // The mount points when the mount table was last read: one that comes or
    // goes hides or shows a folder in the listing of the folder above it.
    std::set<std::string> mountPoints;
    std::map<const ItemNode*, int64_t> lastRescan;  // by drive
    QElapsedTimer clock;
    bool inPart = false;
};

ChangeFollower follower;

// The host path of every folder below drive, whose own path is top, its own
// first.
void CollectFolderPaths(ItemNode* drive, const std::string& top, std::vector<std::string>* paths) {
    paths->push_back(top);
    std::vector<std::pair<ItemNode*, size_t>> open = {{drive, 0}};
    std::vector<std::string> prefix = {top};
    while (!open.empty()) {
        ItemNode* at = open.back().first;
        size_t& next = open.back().second;
        if (next == at->childCount) {
            open.pop_back();
            prefix.pop_back();
            continue;
        }
        ItemNode* child = &at->children[next++];
        if (!(child->flags & ITEM_FOLDER) || (child->flags & (ITEM_REMOVED | ITEM_FOLDER_AGAIN))) continue;
        // A cache folder is watched for its tag going; an entry left out by
        // its name (which keeps no time) never changes what is counted.
        if ((child->flags & ITEM_EXCLUDED) && child->modified == 0) continue;
        std::string path = prefix.back();
        if (path != "/") path.push_back('/');
        EncodeHostPath(child->name, TextLength(child->name), &path);
        paths->push_back(path);
        if (child->childCount) {
            open.push_back({child, 0});
            prefix.push_back(std::move(path));
        }
    }
}

// Whether path lies at or below top; below gets the rest of it, without
// the separator.
bool SplitBelow(const std::string& path, const std::string& top, std::string* below) {
    if (path == top) {
        below->clear();
    } else if (top == "/" && path.size() > 1 && path[0] == '/') {
        *below = path.substr(1);
    } else if (path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/') {
        *below = path.substr(top.size() + 1);
    } else {
        return false;
    }
    return true;
}

// The deepest folder that holds both a and b (either may be it).
ItemNode* CommonFolder(ItemNode* a, ItemNode* b) {
    std::vector<ItemNode*> above;
    for (ItemNode* at = a; at; at = at->parent) above.push_back(at);
    for (ItemNode* at = b; at; at = at->parent) {
        if (std::find(above.begin(), above.end(), at) != above.end()) return at;
    }
    return nullptr;
}

void ChangeFollower::SetUp(QObject* owner) {
    Forget();
    delete timer;
    timer = NewSingleShotTimer(owner, "changeFollowTimer", [] { follower.Process(); });
    clock.start();
    SetRescanEndedListener([](ItemNode* folder, bool applied) { follower.OnRescanEnded(folder, applied); });
    SetRescanWalkHook([](const ItemNode* folder) { return follower.WalkHook(folder); });
}

void ChangeFollower::Forget() {
    watch.reset();
    drives.clear();
    stale.clear();
    missed.clear();
    walkedWhole = nullptr;
    ShowMissedNote();
    mountsChanged = false;
    lastRescan.clear();
    inPart = false;
    if (timer) timer->stop();
}

bool ChangeFollower::EnsureWatch() {
    if (watch) return true;
    watch = std::make_shared<ChangeWatch>([] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { follower.OnReported(); }, Qt::QueuedConnection);
    });
    if (!watch->Start()) {
        watch.reset();
        return false;
    }
    const std::vector<std::string> points = MountPoints(MountInfoText());
    mountPoints = std::set<std::string>(points.begin(), points.end());
    return true;
}

const WatchedDrive* ChangeFollower::Watched(const ItemNode* drive) const {
    for (const WatchedDrive& watched : drives) {
        if (watched.drive == drive) return &watched;
    }
    return nullptr;
}

void ChangeFollower::NoteInPart() {
    if (inPart) return;
    inPart = true;
    ShowStatusNotice(reinterpret_cast<const char16_t*>(StringText(STR_WATCH_PARTIAL).utf16()));
}

void ChangeFollower::WatchDrive(ItemNode* drive) {
    if (!followChanges || !drive || IsFromScanFile(drive) || !(drive->flags & ITEM_SCANNED)) return;
    // Only the machine's own file systems change under the window.
    if (!dynamic_cast<HostDevice*>(Device())) return;
    if (Watched(drive)) return;
    // The kernel tells paths with links resolved.
    const std::string scanned = ScannedHostPath(drive);
    char resolved[PATH_MAX];
    struct stat facts;
    if (scanned.empty() || !realpath(scanned.c_str(), resolved) || stat(resolved, &facts) != 0 || !EnsureWatch())
        return;
    const std::string path = resolved;
    const bool whole = watchWholeFileSystems && watch->WatchFileSystem(path);
    drives.push_back(WatchedDrive{drive, path, facts.st_dev, !whole});
    if (whole) return;
    const size_t limit = std::min(folderWatchLimit, ChangeWatch::MachineFolderWatchShare());
    watch->SetFolderLimit(limit);
    watch->AddFolderTop(path);
    std::vector<std::string> folders;
    CollectFolderPaths(drive, path, &folders);
    if (watch->WatchFolders(folders, limit) < folders.size()) NoteInPart();
}

void ChangeFollower::WatchPlace(ItemNode* place) {
    if (!inPart || !watch || !place) return;
    const WatchedDrive* watched = Watched(DriveOf(place));
    if (!watched || !watched->byFolder) return;
    std::vector<std::string> chain;
    for (ItemNode* at = place; at && !(at->flags & ITEM_DRIVE); at = at->parent)
        chain.push_back(HostPathBelow(at, watched->drive, watched->hostPath));
    chain.push_back(watched->hostPath);
    // These are watched whatever the limit: the place the user looks at
    // follows the disk.
    watch->WatchFolders(chain, watch->FolderWatchCount() + chain.size());
}

void ChangeFollower::ForgetDrive(ItemNode* drive) {
    for (size_t i = 0; i < drives.size(); ++i) {
        if (drives[i].drive != drive) continue;
        if (watch) watch->ForgetTop(drives[i].hostPath);
        ForgetStaleOn(drive);
        drives.erase(drives.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    lastRescan.erase(drive);
    if (walkedWhole == drive) walkedWhole = nullptr;
    auto owed = std::find(missed.begin(), missed.end(), drive);
    if (owed != missed.end()) {
        missed.erase(owed);
        ShowMissedNote();
    }
}

void ChangeFollower::ForgetStaleOn(const ItemNode* drive) {
    const WatchedDrive* watched = Watched(drive);
    if (!watched) return;
    std::string below;
    for (auto at = stale.begin(); at != stale.end();)
        at = SplitBelow(*at, watched->hostPath, &below) ? stale.erase(at) : std::next(at);
}

ScanEngine::FolderOpened ChangeFollower::WalkHook(const ItemNode* folder) const {
    const WatchedDrive* watched = watch && followChanges ? Watched(DriveOf(const_cast<ItemNode*>(folder))) : nullptr;
    if (!watched || !watched->byFolder) return nullptr;
    // A whole file system's mark covers new folders by itself; watched one
    // by one, each folder is watched before it is listed, so what is made in
    // a new folder meanwhile is told by its watch.
    std::shared_ptr<ChangeWatch> kept = watch;
    return [kept](FolderHandle handle) { kept->WatchOpenedFolder(static_cast<int>(handle)); };
}

void ChangeFollower::OnRescanEnded(ItemNode* folder, bool applied) {
    if (watch && watch->TakeRefused()) NoteInPart();
    if (walkedWhole && walkedWhole == folder) {
        walkedWhole = nullptr;
        auto owed = std::find(missed.begin(), missed.end(), folder);
        if (applied && owed != missed.end()) {
            missed.erase(owed);
            ShowMissedNote();
        }
    }
    Schedule(0);
}

QString ChangeFollower::MissedNote(const ItemNode* drive) const {
    return StringText(STR_WATCH_MISSED).arg(ItemDisplayPath(drive));
}

// The status bar says which drive is owed a walk, until none is; a scan's
// own texts come first.
void ChangeFollower::ShowMissedNote() {
    if (scanState != SCAN_IDLE) return;
    if (missed.empty()) {
        if (!missedNote.isEmpty() && StatusPartText(STATUS_SIMPLE_PART) == missedNote) SetStatusSimple(false);
        missedNote.clear();
        return;
    }
    missedNote = MissedNote(missed.front());
    const std::u16string note = missedNote.toStdU16String();
    if (QTimer* restore = StatusRestoreTimer()) restore->stop();
    SetStatusSimple(true);
    SetStatusSimpleText(note.c_str());
}

void ChangeFollower::OnReported() {
    if (!watch) return;
    std::vector<std::string> changed = watch->TakeChanged();
    std::vector<std::string> lost = watch->TakeMissed();
    const bool mounts = watch->TakeMountsChanged();
    if (!followChanges) return;
    stale.insert(changed.begin(), changed.end());
    mountsChanged |= mounts;
    bool newlyMissed = false;
    for (const std::string& top : lost) {
        for (const WatchedDrive& watched : drives) {
            if (watched.hostPath != top || std::find(missed.begin(), missed.end(), watched.drive) != missed.end())
                continue;
            missed.push_back(watched.drive);
            newlyMissed = true;
        }
    }
    if (newlyMissed) ShowMissedNote();
    if (!stale.empty() || !missed.empty() || mountsChanged) Schedule(FOLLOW_SETTLE_MS);
}

void ChangeFollower::Schedule(int milliseconds) {
    if (!timer) return;
    if (!timer->isActive() || timer->remainingTime() > milliseconds) timer->start(milliseconds);
}

// The deepest scanned folder of a watched drive on the way to path; none
// when path lies on no watched drive.
ItemNode* ChangeFollower::FolderOf(const std::string& path) const {
    for (const WatchedDrive& watched : drives) {
        std::string below;
        if (!SplitBelow(path, watched.hostPath, &below)) continue;
        ItemNode* at = watched.drive;
        size_t start = 0;
        std::vector<char16_t> name;
        while (start < below.size()) {
            size_t end = below.find('/', start);
            if (end == std::string::npos) end = below.size();
            name.clear();
            DecodeHostName(below.data() + start, end - start, &name);
            name.push_back(0);
            start = end + 1;
            ItemNode* child = FindChildByName(at, name.data());
            if (!child || !(child->flags & ITEM_FOLDER) || !(child->flags & ITEM_SCANNED) ||
                (child->flags & (ITEM_REMOVED | ITEM_EXCLUDED | ITEM_FOLDER_AGAIN)))
                break;
            at = child;
        }
        return at;
    }
    return nullptr;
}

// The mount table changed: a storage card that is gone leaves the drives,
// a watched drive whose place another file system took goes back to
// unscanned, and the folder above a mount point that came or went is stale.
void ChangeFollower::CheckMounts() {
    auto* host = dynamic_cast<HostDevice*>(Device());
    if (!host || !rootItem) return;
    const std::string table = MountInfoText();
    const std::vector<std::string> points = MountPoints(table);
    std::set<std::string> now(points.begin(), points.end());
    std::vector<std::string> moved;
    std::set_symmetric_difference(now.begin(), now.end(), mountPoints.begin(), mountPoints.end(),
                                  std::back_inserter(moved));
    for (const std::string& point : moved) {
        const size_t slash = point.find_last_of('/');
        stale.insert(slash == std::string::npos || slash == 0 ? std::string("/") : point.substr(0, slash));
    }
    mountPoints.swap(now);
    const std::vector<HostCard> cards = host->CardsFromMountInfo(table, lstat);
    for (uint32_t i = 0; i < rootItem->childCount; ++i) {
        ItemNode* drive = &rootItem->children[i];
        if (!(drive->flags & ITEM_DRIVE) || (drive->flags & (ITEM_REMOVED | ITEM_FROM_FILE))) continue;
        const WatchedDrive* watched = Watched(drive);
        const size_t length = TextLength(drive->name);
        if (length > 0 && drive->name[length - 1] == u'\\') {
            // The object store: unmounted only with the device root itself.
            struct stat facts;
            if (watched && (stat(watched->hostPath.c_str(), &facts) != 0 || facts.st_dev != watched->device))
                ForgetDriveScan(drive, false);
            continue;
        }
        std::string name;
        EncodeHostPath(drive->name, length, &name);
        auto card =
            std::find_if(cards.begin(), cards.end(), [&name](const HostCard& c) { return c.relativePath == name; });
        if (card == cards.end())
            ForgetDriveScan(drive, true);
        else if (watched && card->device != watched->device)
            ForgetDriveScan(drive, false);
    }
}

void ChangeFollower::Process() {
    if (!followChanges || drives.empty()) {
        stale.clear();
        missed.clear();
        ShowMissedNote();
        mountsChanged = false;
        return;
    }
    if (stale.empty() && missed.empty() && !mountsChanged) return;
    // One rescan at a time; its end brings the next.
    if (RescanningFolder()) return;
    if (!TreeMayChange()) {
        Schedule(FOLLOW_RETRY_MS);
        return;
    }
    if (mountsChanged) {
        mountsChanged = false;
        CheckMounts();
        if (drives.empty()) return;
    }
    if (!missed.empty()) {
        // Changes were missed: the drive is walked again whole, and what was
        // stale on it is walked with it.
        ItemNode* drive = missed.front();
        ForgetStaleOn(drive);
        if (!StartFolderRescan(drive, false)) {
            Schedule(FOLLOW_RETRY_MS);
            return;
        }
        walkedWhole = drive;
        lastRescan[drive] = clock.elapsed();
        ShowMissedNote();
        return;
    }
    // The stale folders, each as the deepest folder of the tree it falls in.
    // A drive is walked again at most once a second, from the deepest
    // folder that holds all of its stale folders, listing again only those
    // and the folders on the way to them: a burst anywhere in a drive is one
    // rescan a second, whose cost follows what changed.
    std::vector<std::pair<ItemNode*, std::string>> found;
    for (const std::string& path : stale) {
        if (ItemNode* folder = FolderOf(path)) found.push_back({folder, path});
    }
    const int64_t now = clock.elapsed();
    int64_t wait = -1;
    ItemNode* chosenDrive = nullptr;
    for (const auto& entry : found) {
        ItemNode* drive = DriveOf(entry.first);
        auto last = lastRescan.find(drive);
        const int64_t due = last == lastRescan.end() ? now : last->second + FOLLOW_INTERVAL_MS;
        if (due <= now) {
            chosenDrive = drive;
            break;
        }
        if (wait < 0 || due - now < wait) wait = due - now;
    }
    // Paths that lie on no watched drive are dropped.
    std::set<std::string> left;
    std::vector<const ItemNode*> changed;
    ItemNode* chosen = nullptr;
    for (const auto& entry : found) {
        if (!chosenDrive || DriveOf(entry.first) != chosenDrive) {
            left.insert(entry.second);
            continue;
        }
        changed.push_back(entry.first);
        chosen = chosen ? CommonFolder(chosen, entry.first) : entry.first;
    }
    stale.swap(left);
    if (!chosen) {
        if (wait >= 0) Schedule(static_cast<int>(wait));
        return;
    }
    lastRescan[chosenDrive] = now;
    if (!StartFolderRescan(chosen, false, &changed)) {
        // Not now: the paths it stood for wait for the next try.
        for (const auto& entry : found) stale.insert(entry.second);
        Schedule(FOLLOW_RETRY_MS);
    } else if (!stale.empty()) {
        Schedule(FOLLOW_SETTLE_MS);
    }
}

bool ChangeFollower::Settled() const {
    return (!watch || watch->Quiet()) && stale.empty() && missed.empty() && !mountsChanged && !RescanningFolder();
}

}  // namespace

void SetUpChangeFollow(QObject* owner) { follower.SetUp(owner); }

void EndChangeFollow() { follower.Forget(); }

void ToggleFollowChanges() {
    followChanges = !followChanges;
    CheckCommand(CMD_FOLLOW_CHANGES, followChanges);
    follower.Forget();
    if (!followChanges || !rootItem) return;
    for (uint32_t i = 0; i < rootItem->childCount; ++i) follower.WatchDrive(&rootItem->children[i]);
}

void WatchScannedDrive(ItemNode* drive) { follower.WatchDrive(drive); }

void WatchListedPlace(ItemNode* place) { follower.WatchPlace(place); }

void ForgetWatchedDrives() { follower.Forget(); }

void ForgetWatchedDrive(ItemNode* drive) { follower.ForgetDrive(drive); }

bool ChangesSettled() { return follower.Settled(); }

bool ChangesFollowedInPart() { return follower.InPart(); }
