// Writing scan files; reading them is in scan_file_read.cpp.
#include "model/scan_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <rapidjson/filewritestream.h>
#include <rapidjson/writer.h>

#include "model/text.h"
#include "model/zstd_stream.h"
#include "platform/host_names.h"

namespace {

// Big enough that writing costs few calls; small beside the tree, since a
// kept scan is written right after the scan, while the tree is at its peak.
constexpr size_t SCANFILE_WRITE_BUFFER = 64 * 1024;

using JsonWriter = rapidjson::Writer<rapidjson::FileWriteStream>;

}  // namespace

// DEL is escaped too, which ncdu refuses raw; the JSON writer's own escaping
// would pass it through.
void QuoteScanFileName(const std::string& bytes, std::string* out) {
    static const char HEX[] = "0123456789abcdef";
    out->clear();
    out->push_back('"');
    for (char c : bytes) {
        unsigned char byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out->append("\\\""); break;
        case '\\': out->append("\\\\"); break;
        case '\n': out->append("\\n"); break;
        case '\t': out->append("\\t"); break;
        case '\r': out->append("\\r"); break;
        case '\b': out->append("\\b"); break;
        case '\f': out->append("\\f"); break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out->append("\\u00");
                out->push_back(HEX[byte >> 4]);
                out->push_back(HEX[byte & 0xF]);
            } else {
                out->push_back(c);
            }
        }
    }
    out->push_back('"');
}

namespace {

// The walk of one export: the writer, scratch for names, and the links
// sorted by record for lookup.
struct ScanFileWriting {
    rapidjson::FileWriteStream* stream;
    JsonWriter* writer;
    const ScanFileSource* source;
    std::vector<const HardLink*> links;
    std::string hostName;
    std::string quoted;

    const HardLink* LinkOf(const ItemNode* item) const {
        auto at = std::lower_bound(links.begin(), links.end(), item,
                                   [](const HardLink* link, const ItemNode* wanted) { return link->item < wanted; });
        return at != links.end() && (*at)->item == item ? *at : nullptr;
    }

    void Name(const std::string& bytes) {
        QuoteScanFileName(bytes, &quoted);
        writer->Key("name");
        writer->RawValue(quoted.data(), quoted.size(), rapidjson::kStringType);
    }

    // The info object of item; name is its name in host bytes.
    void Info(const ItemNode* item, const std::string& bytes, bool isTop) {
        writer->StartObject();
        Name(bytes);
        uint64_t ownSize = item->ownSize;
        uint64_t diskSize = item->diskSize;
        if (isTop && (item->flags & ITEM_DRIVE)) {
            ownSize = source->hasTopFolderSizes ? source->topFolderSize : 0;
            diskSize = source->hasTopFolderSizes ? source->topFolderDiskSize : 0;
        }
        if (ownSize) {
            writer->Key("asize");
            writer->Uint64(ownSize);
        }
        if (diskSize) {
            writer->Key("dsize");
            writer->Uint64(diskSize);
        }
        if (isTop && source->hasVolumeId) {
            writer->Key("dev");
            writer->Uint64(source->volumeId);
        }
        if (const HardLink* link = (item->flags & ITEM_FOLDER) ? nullptr : LinkOf(item)) {
            // A link's identity is its device and inode: the device goes with
            // it wherever it is not the one in effect (the root's, when
            // known), so files of several devices that share inode numbers
            // stay apart when the file is read again.
            if (!source->hasVolumeId || link->volumeId != source->volumeId) {
                writer->Key("dev");
                writer->Uint64(link->volumeId);
            }
            writer->Key("ino");
            writer->Uint64(link->fileId);
            writer->Key("hlnkc");
            writer->Bool(true);
            writer->Key("nlink");
            writer->Uint(link->links);
        }
        if (item->flags & ITEM_EXCLUDED) {
            writer->Key("excluded");
            writer->String("pattern");
        }
        if (item->flags & ITEM_UNREADABLE) {
            writer->Key("read_error");
            writer->Bool(true);
        }
        // ncdu's mtime counts whole seconds from 1970 without a sign: a time
        // before 1970 is left out rather than written wrong.
        if (item->modified > 0) {
            writer->Key("mtime");
            writer->Uint64(static_cast<uint64_t>(UnixSecondsOfTimeStamp(item->modified)));
        }
        writer->EndObject();
    }

    static bool Skipped(const ItemNode* item) { return item->flags & (ITEM_REMOVED | ITEM_DATABASE); }

    // Depth first without recursion, so no nesting can exhaust the stack;
    // records go out last first, which is the order they were listed in.
    void Tree() {
        struct Open {
            const ItemNode* folder;
            uint32_t left;
        };
        std::vector<Open> open;
        const ItemNode* top = source->top;
        stream->Put('\n');
        writer->StartArray();
        Info(top, source->rootPath, true);
        open.push_back({top, top->childCount});
        while (!open.empty()) {
            Open& at = open.back();
            if (at.left == 0) {
                writer->EndArray();
                open.pop_back();
                continue;
            }
            const ItemNode* item = &at.folder->children[--at.left];
            if (Skipped(item)) continue;
            hostName.clear();
            EncodeHostPath(item->name, TextLength(item->name), &hostName);
            // One entry a line, as ncdu writes them; the comma leads.
            stream->Put('\n');
            if (item->flags & ITEM_FOLDER) {
                writer->StartArray();
                Info(item, hostName, false);
                open.push_back({item, item->childCount});
            } else {
                Info(item, hostName, false);
            }
        }
    }
};

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace

std::string HostPathBelow(const ItemNode* item, const ItemNode* top, const std::string& topPath) {
    std::vector<const ItemNode*> chain;
    for (const ItemNode* node = item; node && node != top; node = node->parent) chain.push_back(node);
    std::string path = topPath;
    for (size_t i = chain.size(); i-- > 0;) {
        if (path.empty() || path.back() != '/') path.push_back('/');
        EncodeHostPath(chain[i]->name, TextLength(chain[i]->name), &path);
    }
    return path;
}

bool WriteScanFile(FILE* file, const ScanFileSource& source, std::string* error) {
    std::vector<char> buffer(SCANFILE_WRITE_BUFFER);
    rapidjson::FileWriteStream stream(file, buffer.data(), buffer.size());
    JsonWriter writer(stream);
    ScanFileWriting writing{&stream, &writer, &source, {}, {}, {}};
    if (source.hardLinks) {
        writing.links.reserve(source.hardLinks->size());
        for (const HardLink& link : *source.hardLinks) writing.links.push_back(&link);
        std::sort(writing.links.begin(), writing.links.end(),
                  [](const HardLink* a, const HardLink* b) { return a->item < b->item; });
    }
    clearerr(file);
    writer.StartArray();
    writer.Uint(1);
    writer.Uint(2);
    writer.StartObject();
    writer.Key("progname");
    writer.String("volumetra");
    writer.Key("progver");
    writer.String(source.progver.data(), static_cast<rapidjson::SizeType>(source.progver.size()));
    writer.Key("timestamp");
    writer.Int64(source.timestamp);
    writer.EndObject();
    writing.Tree();
    writer.EndArray();
    stream.Put('\n');
    stream.Flush();
    if (std::fflush(file) != 0 || std::ferror(file)) {
        *error = ErrorText(errno ? errno : EIO);
        return false;
    }
    return true;
}

namespace {

// The folder that holds a file name, "." for a bare name.
std::string FolderOf(const std::string& name) {
    size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

std::string LastComponent(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Makes an entry under a free name in folder with make (which fails with
// EEXIST where the name is taken) and returns that name: short, so that it
// fits wherever the target's own name does. Empty, errno set, when make
// fails otherwise.
std::string MakeBeside(const std::function<bool(const char*)>& make) {
    static std::atomic<unsigned> sequence{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        unsigned mixed = static_cast<unsigned>(getpid()) * 2654435761u ^ static_cast<unsigned>(time(nullptr)) ^
                         (++sequence * 40503u);
        std::snprintf(name, sizeof name, ".volumetra-%08x", mixed);
        if (make(name)) return name;
        if (errno != EEXIST) return std::string();
    }
    return std::string();
}

// Opens fileName, a symbolic link, for writing in place where it leads to a
// device or a pipe (as /dev/stdout does); -1 with errno set otherwise. The
// kernel follows the link, so its protection of shared folders holds; what
// it leads to is looked at before it is opened for writing, and nothing is
// created or truncated.
int OpenLinkedStream(const std::string& fileName) {
    int found = open(fileName.c_str(), O_PATH | O_CLOEXEC);
    if (found < 0) {
        // A link that leads nowhere would be followed to make a file.
        if (errno == ENOENT) errno = ELOOP;
        return -1;
    }
    struct stat facts;
    if (fstat(found, &facts) != 0 || S_ISREG(facts.st_mode) || S_ISDIR(facts.st_mode)) {
        close(found);
        errno = ELOOP;
        return -1;
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", found);
    int descriptor = open(self, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const int number = errno;
    close(found);
    errno = number;
    return descriptor;
}

// Wraps the output's raw file in what form asks for.
bool OpenForm(ScanFileOutput* output, ScanFileForm form) {
    output->file = form == SCANFILE_ZSTD ? OpenZstdOutput(output->raw, ZSTD_STREAM_LEVEL, false) : output->raw;
    return output->file != nullptr;
}

}  // namespace

bool BeginScanFile(const std::string& fileName, ScanFileOutput* output, std::string* error, ScanFileForm form) {
    *output = ScanFileOutput{};
    output->fileName = fileName;
    auto fail = [&](int number) {
        *error = fileName + ": " + (number == ELOOP ? std::string("is a symbolic link; name the file it leads to")
                                                    : ErrorText(number));
        if (output->raw && output->raw != stdout) std::fclose(output->raw);
        output->raw = nullptr;
        if (output->folder >= 0) {
            if (!output->temporary.empty()) unlinkat(output->folder, output->temporary.c_str(), 0);
            close(output->folder);
        }
        output->folder = -1;
        return false;
    };
    if (fileName == "-") {
        output->raw = stdout;
        return OpenForm(output, form) || fail(ENOMEM);
    }
    struct stat existing;
    const bool replaces = lstat(fileName.c_str(), &existing) == 0;
    if (replaces && S_ISDIR(existing.st_mode)) return fail(EISDIR);
    if (replaces && !S_ISREG(existing.st_mode)) {
        // A device or a pipe takes the scan as it comes, as a redirection
        // would write it; it cannot be replaced.
        int descriptor = S_ISLNK(existing.st_mode)
                             ? OpenLinkedStream(fileName)
                             : open(fileName.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) return fail(errno);
        output->raw = fdopen(descriptor, "w");
        if (!output->raw) {
            int number = errno;
            close(descriptor);
            return fail(number);
        }
        return OpenForm(output, form) || fail(ENOMEM);
    }
    // The folder is held, so the file is named where it was made even if
    // the path to it changes meanwhile.
    output->folder = open(FolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (output->folder < 0) return fail(errno);
    output->name = LastComponent(fileName);
    // The new contents are written unnamed in the folder (so the rename stays
    // on one file system and a scan of that folder never meets them), or
    // under a short free name where the file system has no unnamed files.
    int descriptor = openat(output->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(errno);
    if (descriptor < 0) {
        const int folder = output->folder;
        output->temporary = MakeBeside([&descriptor, folder](const char* name) {
            descriptor = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            return descriptor >= 0;
        });
        if (output->temporary.empty()) return fail(errno);
    }
    if (replaces) {
        if (fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
            // Not the owner's to give: the file becomes the writer's, as an
            // editor's save leaves it.
        }
        fchmod(descriptor, existing.st_mode & 07777);
    } else {
        // Whatever the umask: a scan names every file it saw.
        fchmod(descriptor, 0600);
    }
    output->raw = fdopen(descriptor, "w");
    if (!output->raw) {
        int number = errno;
        close(descriptor);
        return fail(number);
    }
    return OpenForm(output, form) || fail(ENOMEM);
}

bool EndScanFile(ScanFileOutput* output, bool keep, std::string* error) {
    if (!output->raw) return false;
    auto fail = [&](int number) {
        if (keep) *error = output->fileName + ": " + ErrorText(number ? number : EIO);
        keep = false;
    };
    // Closing the compressor ends the frame: only then is the file whole.
    if (output->file && output->file != output->raw && std::fclose(output->file) != 0) fail(errno);
    output->file = nullptr;
    FILE* raw = output->raw;
    output->raw = nullptr;
    if (raw == stdout) {
        if (keep && std::fflush(stdout) != 0) fail(errno);
        return keep;
    }
    if (output->folder < 0) {
        if (std::fclose(raw) != 0) fail(errno);
        return keep;
    }
    // On the disk before it takes the name: after a crash the name holds
    // the old file or the whole new one, never an empty one.
    int descriptor = fileno(raw);
    if (keep && (std::fflush(raw) != 0 || fsync(descriptor) != 0)) fail(errno);
    const int folder = output->folder;
    if (keep && output->temporary.empty()) {
        // The unnamed file gets a free name, then takes the target's.
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor);
        output->temporary = MakeBeside([&self, folder](const char* name) {
            return linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0;
        });
        if (output->temporary.empty()) fail(errno);
    }
    if (std::fclose(raw) != 0) fail(errno);
    // rename replaces whatever holds the name, a link too, and follows none.
    if (keep && renameat(folder, output->temporary.c_str(), folder, output->name.c_str()) != 0) fail(errno);
    if (keep && fsync(folder) != 0 && errno != EINVAL) fail(errno);  // some file systems cannot sync a folder
    if (!keep && !output->temporary.empty()) unlinkat(folder, output->temporary.c_str(), 0);
    close(folder);
    output->folder = -1;
    return keep;
}

void ReadTopFolderSizes(ScanFileSource* source) {
    struct stat facts;
    if (!source->top || !(source->top->flags & ITEM_DRIVE) || lstat(source->rootPath.c_str(), &facts) != 0 ||
        !S_ISDIR(facts.st_mode))
        return;
    source->hasTopFolderSizes = true;
    source->topFolderSize = static_cast<uint64_t>(facts.st_size);
    source->topFolderDiskSize = static_cast<uint64_t>(facts.st_blocks) * 512;
}

bool ExportScanFile(const std::string& fileName, const ScanFileSource& source, std::string* error,
                    ScanFileForm form) {
    ScanFileOutput output;
    if (!BeginScanFile(fileName, &output, error, form)) return false;
    std::string writeError;
    bool written = WriteScanFile(output.file, source, &writeError);
    if (!written) *error = (fileName == "-" ? std::string("standard output") : fileName) + ": " + writeError;
    return EndScanFile(&output, written, error) && written;
}
