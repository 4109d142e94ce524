#include "platform/change_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// How long the thread lets events gather once the first of them arrived.
constexpr int WATCH_GATHER_MS = 40;

// Where handles were seen: the newer of the two generations holds at most
// this many before it becomes the older.
constexpr size_t WATCH_KNOWN_HANDLES = 4096;

// Folder watches the machine allows each user where it does not tell.
constexpr size_t WATCH_MACHINE_DEFAULT = 8192;

// Entry changes of a folder: what makes its listing or its totals differ;
// and, for a folder watched on its own, its own going.
constexpr uint64_t FANOTIFY_EVENTS = FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_MODIFY |
                                     FAN_CLOSE_WRITE | FAN_ATTRIB | FAN_ONDIR;
constexpr uint32_t INOTIFY_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                    IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                    IN_EXCL_UNLINK;

uint64_t FsidOf(const fsid_t& id) {
    uint64_t value = 0;
    std::memcpy(&value, &id, sizeof value < sizeof id ? sizeof value : sizeof id);
    return value;
}

std::string PathOfFd(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string path(PATH_MAX, '\0');
    ssize_t length = readlink(link, path.data(), path.size());
    if (length <= 0) return std::string();
    path.resize(static_cast<size_t>(length));
    return path;
}

bool IsAtOrBelow(const std::string& path, const std::string& top) {
    return top == "/" || path == top ||
           (path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/');
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

void AddOnce(std::vector<std::string>* paths, const std::string& path) {
    if (std::find(paths->begin(), paths->end(), path) == paths->end()) paths->push_back(path);
}

}  // namespace

ChangeWatch::ChangeWatch(std::function<void()> reportWhenChanged) : report(std::move(reportWhenChanged)) {}

ChangeWatch::~ChangeWatch() {
    if (running) {
        stopping = true;
        uint64_t one = 1;
        if (write(wakeFd, &one, sizeof one) < 0) {
            // The thread reads the stop at its next wake either way.
        }
        pthread_join(thread, nullptr);
    }
    for (int fd : {wakeFd, fanotifyFd, inotifyFd, mountsFd}) {
        if (fd >= 0) close(fd);
    }
}

bool ChangeWatch::Start() {
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (wakeFd < 0 || inotifyFd < 0) return false;
    // Its poll tells when a file system was mounted or unmounted anywhere.
    mountsFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    running = pthread_create(&thread, nullptr, ThreadBody, this) == 0;
    return running;
}

bool ChangeWatch::WatchFileSystem(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    struct statfs facts;
    if (statfs(path.c_str(), &facts) != 0) return false;
    const uint64_t fsid = FsidOf(facts.f_fsid);
    for (Volume& volume : volumes) {
        if (volume.fsid == fsid) {
            AddOnce(&volume.tops, path);
            return true;
        }
    }
    if (fanotifyFd < 0) {
        fanotifyFd = fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY);
        if (fanotifyFd < 0) return false;
        uint64_t one = 1;
        // The thread polls the new descriptor from its next turn on.
        if (write(wakeFd, &one, sizeof one) < 0) return false;
    }
    if (fanotify_mark(fanotifyFd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FANOTIFY_EVENTS, AT_FDCWD, path.c_str()) != 0)
        return false;
    volumes.push_back(Volume{fsid, {path}});
    return true;
}

void ChangeWatch::AddFolderTop(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    AddOnce(&folderTops, path);
}

size_t ChangeWatch::WatchFolders(const std::vector<std::string>& folders, size_t limit) {
    size_t watched = 0;
    std::lock_guard<std::mutex> guard(lock);
    for (const std::string& folder : folders) {
        if (watchOfFolder.count(folder)) {
            ++watched;
            continue;
        }
        if (folderOfWatch.size() >= limit) break;
        struct stat facts;
        if (lstat(folder.c_str(), &facts) != 0) continue;
        int wd = inotify_add_watch(inotifyFd, folder.c_str(), INOTIFY_EVENTS | IN_DONT_FOLLOW);
        if (wd < 0) {
            // The machine's own limit is reached: no more watches.
            if (errno == ENOSPC) break;
            continue;
        }
        KeepWatch(wd, folder, facts);
        ++watched;
    }
    return watched;
}

void ChangeWatch::SetFolderLimit(size_t limit) {
    std::lock_guard<std::mutex> guard(lock);
    folderLimit = std::min(limit, MachineFolderWatchShare());
}

size_t ChangeWatch::MachineFolderWatchShare() {
    size_t allowed = 0;
    std::ifstream file("/proc/sys/fs/inotify/max_user_watches");
    if (!(file >> allowed) || allowed == 0) allowed = WATCH_MACHINE_DEFAULT;
    return std::max<size_t>(allowed / 4, 1);
}

bool ChangeWatch::WatchOpenedFolder(int fd) {
    const std::string path = PathOfFd(fd);
    struct stat facts;
    // A folder removed while it was opened has nothing left to tell.
    if (path.empty() || path[0] != '/' || fstat(fd, &facts) != 0 || facts.st_nlink == 0) return true;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // Held across the kernel's call: an event of the new watch waits for
    // the watch to be known before it is read.
    std::lock_guard<std::mutex> guard(lock);
    const bool full = folderOfWatch.size() >= folderLimit;
    int wd = inotify_add_watch(inotifyFd, link, INOTIFY_EVENTS);
    if (wd < 0 || (full && !folderOfWatch.count(wd))) {
        // Added anew past the limit: taken back at once.
        if (wd >= 0) inotify_rm_watch(inotifyFd, wd);
        refused = true;
        return false;
    }
    KeepWatch(wd, path, facts);
    return true;
}

bool ChangeWatch::TakeRefused() { return refused.exchange(false); }

size_t ChangeWatch::FolderWatchCount() {
    std::lock_guard<std::mutex> guard(lock);
    return folderOfWatch.size();
}

void ChangeWatch::KeepWatch(int wd, const std::string& path, const struct stat& facts) {
    // The kernel gives a folder watched already its watch again: a folder
    // moved since is known by its new path from now on.
    auto known = folderOfWatch.find(wd);
    if (known != folderOfWatch.end()) {
        if (known->second.path == path) return;
        auto back = watchOfFolder.find(known->second.path);
        if (back != watchOfFolder.end() && back->second == wd) watchOfFolder.erase(back);
        known->second.path = path;
    } else {
        folderOfWatch.emplace(
            wd, Watched{path, static_cast<uint64_t>(facts.st_dev), static_cast<uint64_t>(facts.st_ino)});
    }
    watchOfFolder[path] = wd;
}

void ChangeWatch::DropWatch(int wd, bool remove) {
    auto known = folderOfWatch.find(wd);
    if (known == folderOfWatch.end()) return;
    auto back = watchOfFolder.find(known->second.path);
    if (back != watchOfFolder.end() && back->second == wd) watchOfFolder.erase(back);
    folderOfWatch.erase(known);
    if (remove) inotify_rm_watch(inotifyFd, wd);
}

void ChangeWatch::DropMovedWatches(int wd) {
    auto moved = folderOfWatch.find(wd);
    if (moved == folderOfWatch.end()) return;
    const std::string path = moved->second.path;
    DropWatch(wd, true);
    std::vector<int> gone;
    for (auto at = watchOfFolder.upper_bound(path); at != watchOfFolder.end() && IsAtOrBelow(at->first, path); ++at) {
        auto known = folderOfWatch.find(at->second);
        struct stat facts;
        if (known != folderOfWatch.end() &&
            (lstat(at->first.c_str(), &facts) != 0 || static_cast<uint64_t>(facts.st_ino) != known->second.inode ||
             static_cast<uint64_t>(facts.st_dev) != known->second.device))
            gone.push_back(at->second);
    }
    for (int below : gone) DropWatch(below, true);
}

void ChangeWatch::ForgetTop(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    folderTops.erase(std::remove(folderTops.begin(), folderTops.end(), path), folderTops.end());
    std::vector<int> below;
    for (const auto& [wd, folder] : folderOfWatch) {
        if (IsAtOrBelow(folder.path, path)) below.push_back(wd);
    }
    for (int wd : below) DropWatch(wd, true);
    for (size_t i = 0; i < volumes.size(); ++i) {
        Volume& volume = volumes[i];
        volume.tops.erase(std::remove(volume.tops.begin(), volume.tops.end(), path), volume.tops.end());
        if (!volume.tops.empty()) continue;
        // The mark goes only from the file system it was set on: one
        // unmounted took it along, and what lies at path now is another.
        struct statfs facts;
        if (statfs(path.c_str(), &facts) == 0 && FsidOf(facts.f_fsid) == volume.fsid)
            fanotify_mark(fanotifyFd, FAN_MARK_REMOVE | FAN_MARK_FILESYSTEM, FANOTIFY_EVENTS, AT_FDCWD, path.c_str());
        volumes.erase(volumes.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
}

std::vector<std::string> ChangeWatch::TakeChanged() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken(changed.begin(), changed.end());
    changed.clear();
    return taken;
}

std::vector<std::string> ChangeWatch::TakeMissed() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> taken(missed.begin(), missed.end());
    missed.clear();
    return taken;
}

bool ChangeWatch::TakeMountsChanged() {
    std::lock_guard<std::mutex> guard(lock);
    const bool was = mountsChanged;
    mountsChanged = false;
    return was;
}

bool ChangeWatch::Pending(int fd) {
    if (fd < 0) return false;
    int bytes = 0;
    if (ioctl(fd, FIONREAD, &bytes) == 0) return bytes > 0;
    struct pollfd one = {fd, POLLIN, 0};
    return poll(&one, 1, 0) > 0;
}

bool ChangeWatch::Quiet() {
    if (reading || Pending(inotifyFd)) return false;
    std::lock_guard<std::mutex> guard(lock);
    return !Waiting() && !Pending(fanotifyFd);
}

void* ChangeWatch::ThreadBody(void* watch) {
    static_cast<ChangeWatch*>(watch)->Run();
    return nullptr;
}

bool ChangeWatch::Waiting() const { return !changed.empty() || !missed.empty() || mountsChanged; }

void ChangeWatch::Report(bool waitedBefore) {
    if (!waitedBefore && report) report();
}

void ChangeWatch::Note(const std::string& folder) {
    bool waited;
    {
        std::lock_guard<std::mutex> guard(lock);
        waited = Waiting();
        changed.insert(folder);
    }
    Report(waited);
}

void ChangeWatch::Miss(const std::vector<std::string>& tops) {
    if (tops.empty()) return;
    bool waited;
    {
        std::lock_guard<std::mutex> guard(lock);
        waited = Waiting();
        missed.insert(tops.begin(), tops.end());
    }
    Report(waited);
}

void ChangeWatch::NoteMountsChanged() {
    bool waited;
    {
        std::lock_guard<std::mutex> guard(lock);
        waited = Waiting();
        mountsChanged = true;
    }
    Report(waited);
}

bool ChangeWatch::BelowAVolumeTop(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    for (const Volume& volume : volumes) {
        for (const std::string& top : volume.tops) {
            if (IsAtOrBelow(path, top)) return true;
        }
    }
    return false;
}

void ChangeWatch::Run() {
    while (!stopping) {
        int fanotify;
        {
            std::lock_guard<std::mutex> guard(lock);
            fanotify = fanotifyFd;
        }
        // The mount table tells a change by POLLPRI (with POLLERR), never
        // by POLLIN.
        struct pollfd fds[4] = {
            {wakeFd, POLLIN, 0}, {inotifyFd, POLLIN, 0}, {mountsFd, POLLPRI, 0}, {fanotify, POLLIN, 0}};
        if (poll(fds, fanotify >= 0 ? 4 : 3, -1) < 0 && errno != EINTR) break;
        if (stopping) break;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            if (read(wakeFd, &count, sizeof count) < 0) {
                // Woken only to poll anew.
            }
        }
        if (mountsFd >= 0 && (fds[2].revents & (POLLPRI | POLLERR))) NoteMountsChanged();
        const bool fanotifyReady = fanotify >= 0 && (fds[3].revents & POLLIN);
        // A burst is read in few large batches: the kernel merges the
        // events of one entry meanwhile, and the thread wakes less often.
        if ((fds[1].revents & POLLIN) || fanotifyReady) {
            reading = true;
            struct pollfd wake = {wakeFd, POLLIN, 0};
            poll(&wake, 1, WATCH_GATHER_MS);
            if (stopping) break;
        }
        reading = true;
        if (fds[1].revents & POLLIN) ReadInotify();
        if (fanotifyReady) ReadFanotify();
        reading = false;
    }
}

void ChangeWatch::ReadInotify() {
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t length = read(inotifyFd, buffer, sizeof buffer);
        if (length <= 0) return;
        for (char* at = buffer; at + sizeof(struct inotify_event) <= buffer + length;) {
            struct inotify_event event;
            std::memcpy(&event, at, sizeof event);
            at += sizeof(struct inotify_event) + event.len;
            if (event.mask & IN_Q_OVERFLOW) {
                std::vector<std::string> tops;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    tops = folderTops;
                }
                Miss(tops);
                continue;
            }
            std::string folder;
            bool gone = false;
            bool top = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                auto found = folderOfWatch.find(event.wd);
                if (found == folderOfWatch.end()) continue;
                folder = found->second.path;
                top = std::find(folderTops.begin(), folderTops.end(), folder) != folderTops.end();
                if (event.mask & IN_MOVE_SELF) {
                    // A moved folder keeps its watch in the kernel, and so do
                    // the folders below it: they go, and the walk of the
                    // place it moved to watches them again under their paths.
                    gone = true;
                    DropMovedWatches(event.wd);
                } else if (event.mask & (IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                    // The kernel drops the watch itself.
                    gone = true;
                    DropWatch(event.wd, false);
                }
            }
            if (event.mask & IN_UNMOUNT) {
                NoteMountsChanged();
            } else if (gone) {
                // The folder above it lists it no more; a drive's top gone
                // is the drive's own listing that fails.
                Note(top ? folder : ParentOf(folder));
            } else {
                Note(folder);
            }
        }
    }
}

void ChangeWatch::RememberHandle(const std::string& key, const std::string& path) {
    if (handlePaths.size() >= WATCH_KNOWN_HANDLES) {
        olderHandlePaths.swap(handlePaths);
        handlePaths.clear();
    }
    handlePaths[key] = path;
}

std::vector<std::string> ChangeWatch::WhereGone(const std::string& key, uint64_t fsid) {
    std::vector<std::string> tops;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const Volume& volume : volumes) {
            if (volume.fsid == fsid) tops = volume.tops;
        }
    }
    std::string path;
    auto known = handlePaths.find(key);
    if (known != handlePaths.end()) {
        path = known->second;
    } else if ((known = olderHandlePaths.find(key)) != olderHandlePaths.end()) {
        path = known->second;
    }
    // Up from where it was to the nearest folder that is still there,
    // never above the top it lies below. A folder never resolved is passed
    // over: the folder that held it (or the nearest above that is still
    // there) has an event of its own for its going, and on a busy file
    // system most such folders lie outside every watched drive.
    for (const std::string& top : tops) {
        if (path.empty() || !IsAtOrBelow(path, top)) continue;
        for (std::string at = path;; at = ParentOf(at)) {
            struct stat facts;
            if (at == top || (lstat(at.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode))) return {at};
            if (at == "/") break;
        }
    }
    return {};
}

void ChangeWatch::ReadFanotify() {
    alignas(struct fanotify_event_metadata) char buffer[64 * 1024];
    // A batch's folders by their handles: a burst in one folder resolves
    // its path once.
    std::unordered_map<std::string, std::vector<std::string>> batch;
    // Each file system's top, opened for the batch only: a descriptor kept
    // open would keep the drive from being unmounted.
    std::unordered_map<uint64_t, int> openTops;
    auto topOf = [this, &openTops](uint64_t fsid) {
        auto open = openTops.find(fsid);
        if (open != openTops.end()) return open->second;
        std::string top;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (const Volume& volume : volumes) {
                if (volume.fsid == fsid && !volume.tops.empty()) top = volume.tops.front();
            }
        }
        int fd = top.empty() ? -1 : ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct statfs facts;
        if (fd >= 0 && (fstatfs(fd, &facts) != 0 || FsidOf(facts.f_fsid) != fsid)) {
            // What lies at the top now is another file system.
            close(fd);
            fd = -1;
            NoteMountsChanged();
        }
        openTops.emplace(fsid, fd);
        return fd;
    };
    std::vector<char> handleBytes;
    for (;;) {
        ssize_t length = read(fanotifyFd, buffer, sizeof buffer);
        if (length <= 0) break;
        // Records follow one another at any 4-byte boundary: each part is
        // copied out before it is read.
        for (ssize_t at = 0; at + ssize_t(sizeof(struct fanotify_event_metadata)) <= length;) {
            struct fanotify_event_metadata event;
            std::memcpy(&event, buffer + at, sizeof event);
            if (event.event_len < sizeof event || at + ssize_t(event.event_len) > length) break;
            const char* info = buffer + at + event.metadata_len;
            const char* end = buffer + at + event.event_len;
            at += event.event_len;
            if (event.mask & FAN_Q_OVERFLOW) {
                std::vector<std::string> tops;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    for (const Volume& volume : volumes)
                        tops.insert(tops.end(), volume.tops.begin(), volume.tops.end());
                }
                Miss(tops);
                continue;
            }
            while (info + sizeof(struct fanotify_event_info_header) <= end) {
                struct fanotify_event_info_header header;
                std::memcpy(&header, info, sizeof header);
                if (header.len == 0 || info + header.len > end) break;
                const char* record = info;
                info += header.len;
                if (header.info_type != FAN_EVENT_INFO_TYPE_DFID_NAME && header.info_type != FAN_EVENT_INFO_TYPE_DFID)
                    continue;
                // fsid, then a file_handle: its byte count, its type, its bytes.
                const size_t fixed = sizeof(struct fanotify_event_info_fid);
                if (record + fixed + sizeof(struct file_handle) > info) continue;
                uint64_t fsid = 0;
                std::memcpy(&fsid, record + offsetof(struct fanotify_event_info_fid, fsid), sizeof fsid);
                struct file_handle head;
                std::memcpy(&head, record + fixed, sizeof head);
                const size_t handleSize = sizeof(struct file_handle) + head.handle_bytes;
                if (record + fixed + handleSize > info) continue;
                std::string key(reinterpret_cast<const char*>(&fsid), sizeof fsid);
                key.append(record + fixed, handleSize);
                auto cached = batch.find(key);
                if (cached == batch.end()) {
                    std::vector<std::string> paths;
                    const int top = topOf(fsid);
                    if (top >= 0) {
                        handleBytes.assign(record + fixed, record + fixed + handleSize);
                        auto* handle = reinterpret_cast<struct file_handle*>(handleBytes.data());
                        int folder = open_by_handle_at(top, handle, O_PATH | O_CLOEXEC);
                        if (folder >= 0) {
                            std::string path = PathOfFd(folder);
                            close(folder);
                            if (!path.empty()) {
                                RememberHandle(key, path);
                                paths.push_back(std::move(path));
                            }
                        } else if (errno == ESTALE || errno == ENOENT) {
                            // The folder is gone since the event (a subtree
                            // removed while its files changed).
                            paths = WhereGone(key, fsid);
                        }
                    }
                    cached = batch.emplace(std::move(key), std::move(paths)).first;
                }
                for (const std::string& path : cached->second) {
                    if (BelowAVolumeTop(path)) Note(path);
                }
            }
        }
    }
    for (const auto& [fsid, fd] : openTops) {
        if (fd >= 0) close(fd);
    }
}
