// The yardstick of what the machine allows: a parallel walk that lists every
// folder and reads every entry's facts, as a scan must, but keeps nothing
// (no records, no names, no interface). On a cold disk its time is the floor
// the kernel's own work per entry sets, which no scan can go below.
// Subfolders on the same file system are entered; a folder of many entries
// has its facts read in ranges by all threads, as the scan does.
//
//   bare_walk FOLDER [THREADS]    (THREADS: 5 per core by default)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t RANGE_ENTRIES = 1024;

// A big folder's names, shared by the tasks that read their facts.
struct NamedFolder {
    int handle;
    std::vector<std::string> names;
    std::atomic<size_t> rangesLeft{0};
};

struct Task {
    std::string path;                      // a folder to list, or
    std::shared_ptr<NamedFolder> folder;   // a range of a big folder's facts
    size_t begin = 0, end = 0;
};

struct Walk {
    dev_t device = 0;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Task> stack;
    size_t pending = 0;
    std::atomic<uint64_t> entries{0};

    void Push(Task task) {
        std::lock_guard<std::mutex> hold(lock);
        stack.push_back(std::move(task));
        ++pending;
        changed.notify_one();
    }

    void Facts(int handle, const std::string& name, const std::string& path) {
        struct stat facts;
        if (fstatat(handle, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(facts.st_mode) &&
            facts.st_dev == device)
            Push(Task{path + "/" + name, nullptr, 0, 0});
    }

    void Range(const Task& task, const std::string& path) {
        for (size_t i = task.begin; i < task.end; ++i) Facts(task.folder->handle, task.folder->names[i], path);
        if (task.folder->rangesLeft.fetch_sub(1) == 1) close(task.folder->handle);
    }

    void List(const std::string& path) {
        int handle = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle < 0) return;
        auto folder = std::make_shared<NamedFolder>();
        folder->handle = handle;
        static thread_local char records[64 * 1024];
        for (;;) {
            long filled = syscall(SYS_getdents64, handle, records, sizeof records);
            if (filled <= 0) break;
            for (long offset = 0; offset < filled;) {
                auto* entry = reinterpret_cast<const struct dirent64*>(records + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                folder->names.emplace_back(name);
            }
        }
        entries += folder->names.size();
        size_t count = folder->names.size();
        size_t ranges = (count + RANGE_ENTRIES - 1) / RANGE_ENTRIES;
        if (ranges <= 1) {
            for (const std::string& name : folder->names) Facts(handle, name, path);
            close(handle);
            return;
        }
        folder->rangesLeft = ranges;
        for (size_t range = 1; range < ranges; ++range)
            Push(Task{path, folder, range * RANGE_ENTRIES, std::min(count, (range + 1) * RANGE_ENTRIES)});
        Range(Task{path, folder, 0, RANGE_ENTRIES}, path);
    }

    void Work() {
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [this] { return !stack.empty() || pending == 0; });
                if (stack.empty()) return;
                task = std::move(stack.back());
                stack.pop_back();
            }
            if (task.folder)
                Range(task, task.path);
            else
                List(task.path);
            std::lock_guard<std::mutex> hold(lock);
            if (--pending == 0) changed.notify_all();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_walk FOLDER [THREADS]\n");
        return 2;
    }
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 5 * cores;
    struct stat top;
    if (stat(argv[1], &top) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    Walk walk;
    walk.device = top.st_dev;
    auto start = std::chrono::steady_clock::now();
    walk.Push(Task{argv[1], nullptr, 0, 0});
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < std::max(1u, threads); ++i) pool.emplace_back([&walk] { walk.Work(); });
    for (std::thread& thread : pool) thread.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("entries %llu, threads %u, wall %.3f s\n", static_cast<unsigned long long>(walk.entries.load()),
                threads, seconds);
    return 0;
}
