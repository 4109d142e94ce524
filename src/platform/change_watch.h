// Watching host folders for changes: fanotify on whole file systems where the
// process may use it (one mark follows every folder of a volume), otherwise
// inotify on each folder asked for, up to a limit of watches. A thread of its
// own reads the kernel's events and gathers the folders whose entries
// changed, each once, until they are taken; it also tells when events were
// lost and when the machine's mount table changed. It tells a report
// function when the first of a new batch of news arrives. Paths are host
// paths (bytes). No descriptor on a watched file system stays open between
// batches of events, so a watched drive can be unmounted.
#pragma once

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ChangeWatch {
public:
    // report runs on the watch's thread when news waits and none waited
    // before; it must not block.
    explicit ChangeWatch(std::function<void()> report);
    // Stops the thread and closes every watch.
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Starts the thread; false when it could not be made.
    bool Start();

    // Watches the whole file system that holds the folder at path with one
    // fanotify mark. False where the process may not (no privilege, a file
    // system without file handles); the caller watches folders instead.
    bool WatchFileSystem(const std::string& path);

    // The folders of the drive whose top is path are watched one by one: a
    // lost event makes the whole drive stale.
    void AddFolderTop(const std::string& path);

    // Watches each folder with inotify, while fewer than limit watches are
    // held; returns how many of them are watched now (a folder watched
    // already counts).
    size_t WatchFolders(const std::vector<std::string>& folders, size_t limit);

    // The most watches WatchOpenedFolder holds: never more than a quarter of
    // what the machine allows each user, the rest being the user's other
    // programs'.
    void SetFolderLimit(size_t limit);
    static size_t MachineFolderWatchShare();

    // Any thread: watches the folder open as descriptor fd, a walk's folder
    // before it is listed, so nothing made in it afterwards goes unseen. The
    // folder is known by the path it was opened under from then on (a folder
    // watched before and moved since, under its new path). False when the
    // limit refused a folder not watched yet.
    bool WatchOpenedFolder(int fd);
    // Whether the limit refused a folder since the last call.
    bool TakeRefused();
    // How many inotify watches are held.
    size_t FolderWatchCount();

    // The drive whose top is path is not followed any more: its top, the
    // watches of its folders and, when no other drive of its file system is
    // left, its file system's mark go.
    void ForgetTop(const std::string& path);

    // The folders whose entries changed since the last call, each once. A
    // folder gone (removed, moved away) gives the folder above it.
    std::vector<std::string> TakeChanged();
    // The tops whose changes the kernel could not all tell since the last
    // call (its queue overflowed): everything below them may have changed.
    std::vector<std::string> TakeMissed();
    // Whether the machine's mount table changed (or a watched file system
    // went) since the last call.
    bool TakeMountsChanged();

    // Whether no event waits to be read, none is being read and nothing was
    // left untaken: what happened on disk so far has been handed out.
    bool Quiet();

private:
    // A file system marked whole, and the tops of drives on it; the first
    // top is opened for the length of a batch to turn handles into paths.
    struct Volume {
        uint64_t fsid;
        std::vector<std::string> tops;
    };

    static void* ThreadBody(void* watch);
    void Run();
    void ReadFanotify();
    void ReadInotify();
    void Note(const std::string& folder);
    void Miss(const std::vector<std::string>& tops);
    void NoteMountsChanged();
    // Under lock: whether news waits to be taken.
    bool Waiting() const;
    void Report(bool waitedBefore);
    // Whether path lies at or below a top of a file system marked whole.
    bool BelowAVolumeTop(const std::string& path);
    bool Pending(int fd);
    // A folder watched: where it is known, and its identity, which tells it
    // from another folder found at its path later.
    struct Watched {
        std::string path;
        uint64_t device;
        uint64_t inode;
    };
    // Under lock: keeps wd as the watch of the folder at path.
    void KeepWatch(int wd, const std::string& path, const struct stat& facts);
    // Under lock: forgets watch wd; remove takes it from the kernel too.
    void DropWatch(int wd, bool remove);
    // Under lock: the folder of watch wd moved away: its watch goes, and so
    // do those of the folders below it that are no longer where they were
    // known (a folder found there since keeps its own).
    void DropMovedWatches(int wd);
    // The folders a file handle of fsid that no longer opens stands for: the
    // nearest existing folder above where it was last seen below a top, else
    // none (the folder that held it tells of its going).
    std::vector<std::string> WhereGone(const std::string& key, uint64_t fsid);
    void RememberHandle(const std::string& key, const std::string& path);

    std::function<void()> report;
    pthread_t thread{};
    bool running = false;
    int wakeFd = -1;
    int fanotifyFd = -1;
    int inotifyFd = -1;
    int mountsFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> reading{false};
    std::atomic<bool> refused{false};

    std::mutex lock;
    std::unordered_set<std::string> changed;
    std::unordered_set<std::string> missed;
    bool mountsChanged = false;
    std::vector<std::string> folderTops;
    std::vector<Volume> volumes;
    size_t folderLimit = SIZE_MAX;
    std::unordered_map<int, Watched> folderOfWatch;
    // Ordered, so the watches below a folder are found together.
    std::map<std::string, int> watchOfFolder;
    // Where the folders of recent events were, by file handle: two
    // generations, the older dropped when the newer fills, so a handle that
    // no longer opens still tells roughly where it was. Watch thread only.
    std::unordered_map<std::string, std::string> handlePaths;
    std::unordered_map<std::string, std::string> olderHandlePaths;
};
