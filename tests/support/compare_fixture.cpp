/*
 * Builds and alters a fixture for comparing two scans, and measures disk use with du and lstat.
 * BuildCompareBefore sets up the first state. ChangeCompareFixture then grows a file, removes one,
 * adds a folder with a file, renames, writes an oddly named file and adds a hard link.
 */
#include "support/compare_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/scan_file_trees.h"

namespace {

// Returns false if opening or writing fails. The content is filler.
bool Write(const std::string& path, size_t bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << std::string(bytes, 'y');
    return bool(file);
}

}  // namespace

std::string CompareOddName() { return "raw\xff\xfe\x80"; }

bool BuildCompareBefore(const std::string& folder) {
    return BuildScanFileFixture(folder) && Write(folder + "/" + COMPARE_LINKED, 12000);
}

bool ChangeCompareFixture(const std::string& folder) {
    const std::string r = folder + "/";
    // The && chain stops at the first step that fails. The last link needs COMPARE_LINKED, which
    // BuildCompareBefore writes.
    return Write(r + COMPARE_GROWN, 205000) && unlink((r + COMPARE_REMOVED).c_str()) == 0 &&
           mkdir((r + COMPARE_ADDED).c_str(), 0755) == 0 && Write(r + COMPARE_ADDED + "/new.bin", 30000) &&
           rename((r + COMPARE_RENAMED_FROM).c_str(), (r + COMPARE_RENAMED_TO).c_str()) == 0 &&
           Write(r + "docs/" + CompareOddName(), 40000) &&
           link((r + COMPARE_LINKED).c_str(), (r + COMPARE_LINK).c_str()) == 0;
}

// -s gives one total, -x stays on one filesystem and -B1 counts in bytes. The result is -1 when
// du's output does not start with a number.
long long DuBytes(const std::string& path) {
    std::string command = "du -sx -B1 '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    long long value = -1;
    if (std::fscanf(pipe, "%lld", &value) != 1) value = -1;
    pclose(pipe);
    return value;
}

// Every entry starts at 0, so an entry du does not list still appears, and du's own figures
// overwrite these. Each record is "size\tpath".
std::map<std::string, long long> DuEntries(const std::string& root, const std::string& options) {
    std::map<std::string, long long> entries{{"", 0}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        entries[entry.path().lexically_relative(root).native()] = 0;
    // Lines end in NUL: the fixture's names hold newlines.
    std::string command = "du -0 -a -x " + options + " '" + root + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string output;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    pclose(pipe);
    for (size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string path = line.substr(tab + 1);
        // du names root itself for its total. Any other path loses the root prefix and the slash
        // after it.
        const std::string relative = path == root ? "" : path.substr(root.size() + 1);
        entries[relative] = std::stoll(line.substr(0, tab));
    }
    return entries;
}

long long OwnDiskBytes(const std::string& path) {
    struct stat facts;
    // st_blocks counts units of 512 bytes, whatever the filesystem's block size. lstat counts a
    // symbolic link's own blocks, not its target's.
    return lstat(path.c_str(), &facts) == 0 ? static_cast<long long>(facts.st_blocks) * 512 : -1;
}
