// Scan files: a scanned subtree saved as the JSON export that ncdu writes and
// reads (format 1.2), and such a file opened as a subtree of its own.
//
//   [1, 2, {"progname":..., "progver":..., "timestamp":...}, ROOT]
//
// A folder is an array whose first element is its info object and the rest
// its entries; a file is an info object. The root's name is the full host
// path that was scanned. Names are the host's bytes: quote, backslash and
// control characters escaped, every other byte written as it is, so a name
// that is no valid UTF-8 comes back byte for byte.
//
// Both directions stream: the writer walks the tree into a buffered file,
// the reader builds each folder's block when its array ends, so neither
// holds the document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/item_node.h"
#include "model/scan_engine.h"
#include "model/scan_file_fault.h"
#include "platform/free_memory.h"

// The deepest folder nesting a file may hold: beyond what a path text can
// name (a scan walks deeper than that), within what the tree's walks take.
constexpr uint32_t SCANFILE_DEPTH_MAX = 16384;
// The longest name of an entry and of the root's path, in bytes: the host's
// own limits (NAME_MAX, PATH_MAX).
constexpr size_t SCANFILE_NAME_BYTES_MAX = 255;
constexpr size_t SCANFILE_PATH_BYTES_MAX = 4096;
// The longest string the reader takes in, escapes included; a longer one is
// refused before it is held whole.
constexpr size_t SCANFILE_STRING_BYTES_MAX = 64 * 1024;
// What readError an entry marked read_error gets: the file does not say
// why, and permission is by far the usual reason.
constexpr uint32_t SCANFILE_READ_ERROR = 13;  // EACCES

// What a scan file is written from.
struct ScanFileSource {
    const ItemNode* top = nullptr;  // a scanned drive or folder (ITEM_SCANNED)
    std::string rootPath;           // host bytes of top's path: the root's name in the file
    // Files with several links, as the scan's HardLinks(): their entries get
    // ino, nlink and hlnkc. None: no link is written.
    const std::vector<HardLink>* hardLinks = nullptr;
    // The root's device number, written as its dev when known.
    bool hasVolumeId = false;
    uint64_t volumeId = 0;
    // A drive's record holds its volume's sizes, not the sizes of the folder
    // at its top: those are written for the root when known.
    bool hasTopFolderSizes = false;
    uint64_t topFolderSize = 0;
    uint64_t topFolderDiskSize = 0;
    std::string progver;            // the version written beside "volumetra"
    int64_t timestamp = 0;          // Unix seconds of the scan
};

// Fills source's top folder sizes from the host folder at its rootPath when
// its top is a drive of this machine.
void ReadTopFolderSizes(ScanFileSource* source);

// The host path of item below top, whose own host path is topPath: the path
// a scan file records for a place, and the path a progress line shows.
std::string HostPathBelow(const ItemNode* item, const ItemNode* top, const std::string& topPath);

// A name (host bytes) as a JSON string the way ncdu writes it and so the
// scan file's writer: quote, backslash and the control characters escaped,
// every other byte as it is.
void QuoteScanFileName(const std::string& bytes, std::string* out);

// Writes source as a scan file to file (left open). Removed records are
// left out, and so are database records, which no host file stands for. A
// drive's own sizes (its volume's) are not written as the root's. False with
// *error set when a write fails.
bool WriteScanFile(FILE* file, const ScanFileSource& source, std::string* error);

// A scan file being written. A regular file is written unnamed (or under a
// short temporary name) in the folder of fileName, held open, and takes
// fileName in one rename at the end: the name is replaced, never followed,
// so a symbolic link planted at it cannot redirect the write. Standard
// output ("-"), a device or a pipe is written in place.
struct ScanFileOutput {
    FILE* file = nullptr;   // what the scan is written to: the compressor where compressed
    FILE* raw = nullptr;    // the file itself
    std::string fileName;
    int folder = -1;        // fileName's folder; -1 when written in place
    std::string name;       // fileName's last component in folder
    std::string temporary;  // the temporary name in folder, where the file has one
};

// How a scan file is written: the JSON as it is, or compressed with zstd
// (so `zstd -dc FILE` gives the plain export back).
enum ScanFileForm { SCANFILE_PLAIN, SCANFILE_ZSTD };

// Opens the output. A regular file replaced keeps its mode (and, where
// permitted, its owner); a new one is 0600, since a scan file names every
// file it saw. A symbolic link at fileName is refused unless it leads to a
// device or a pipe, which is written in place (the kernel's rules on links
// in shared folders apply to that opening). *error names the file.
bool BeginScanFile(const std::string& fileName, ScanFileOutput* output, std::string* error,
                   ScanFileForm form = SCANFILE_PLAIN);
// Closes the output (a compressed one's frame first); when keep, syncs a
// regular file and gives it fileName in one rename, then syncs the folder;
// else (and whenever that fails) removes it.
bool EndScanFile(ScanFileOutput* output, bool keep, std::string* error);

// Writes source to the file named fileName ("-": standard output) in form,
// through BeginScanFile and EndScanFile: a failed export never leaves part
// of a file under that name. *error names the file and the reason.
bool ExportScanFile(const std::string& fileName, const ScanFileSource& source, std::string* error,
                    ScanFileForm form = SCANFILE_PLAIN);

// A scan file opened: a root record that belongs to no tree, with its
// entries' blocks built as a scan builds them: records in reverse file
// order, names decoded as listings decode host names, every folder
// ITEM_SCANNED, totals computed under the current size count; a record's
// fileId is its entry's ino where the file gives one. Every link of a file
// (same dev and ino) but the first in file order is ITEM_LINK_REPEAT, as a
// scan marks them; a folder marked read_error is ITEM_UNREADABLE and the
// folders above it ITEM_INCOMPLETE. Entries marked excluded are
// ITEM_EXCLUDED (folders among them ITEM_SCANNED and empty), their sizes not
// counted, and their folder ITEM_HOLDS_EXCLUDED; entries marked notreg are
// kept as files.
// Entries of one folder that share a name are all kept, as the file has them.
struct ScanFileContents {
    ItemNode* root = nullptr;  // owned; freed by FreeScanFile, or FreeItemArray(root, 1) by who takes it
    std::string rootPath;      // the root's name in the file: the host path scanned
    std::string progname;
    std::string progver;
    int64_t timestamp = 0;     // 0 when the file does not say
    // The files with several links: their device and inode numbers, nlink
    // and record, as a scan's HardLinks() gives them; for writing the tree
    // again.
    std::vector<HardLink> hardLinks;
};

// What a read may take of the machine's memory: the free memory is asked
// as the read starts and again each time what the read holds has grown by
// SCANFILE_MEMORY_STEP, so that memory other reads and programs take
// meanwhile counts. The read holds the tree's blocks and the entries of the
// folders open now, at most twice the tree it builds.
struct ScanFileMemory {
    uint64_t (*freeBytes)() = FreeMemoryBytes;
};
constexpr uint64_t SCANFILE_MEMORY_STEP = 64 << 20;

// Reads the scan file open as file into *contents. On a file that is no scan
// file, returns false with *error "line L, column C: what was wrong" naming
// where reading stopped, and *fault (when asked for) the same; nothing read
// is kept and *contents is left empty. A file whose tree would need more
// memory than memory says is free is refused so, where the next part of it
// would not fit, before that is built.
bool ReadScanFile(FILE* file, ScanFileContents* contents, std::string* error, ScanFileFault* fault = nullptr,
                  const ScanFileMemory& memory = ScanFileMemory());

// Opens fileName ("-": standard input) and reads it as ReadScanFile does,
// plain or compressed with zstd; *error names the file.
bool OpenScanFile(const std::string& fileName, ScanFileContents* contents, std::string* error,
                  ScanFileFault* fault = nullptr, const ScanFileMemory& memory = ScanFileMemory());

// Frees the tree of contents and empties it.
void FreeScanFile(ScanFileContents* contents);
