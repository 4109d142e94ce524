// Seeded random changes to a host fixture, for tests that follow the disk.
// The generator keeps a model of the fixture (each entry's kind, the folders
// of mode 000 and the bind mounts) to aim at entries that exist and names
// that do not, and writes each change as a line of shell that another
// process runs from the fixture's top. What the changes leave is read from
// the disk itself: the model only picks targets.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

enum FixtureKind : uint8_t {
    FIXTURE_FILE,
    FIXTURE_FOLDER,
    FIXTURE_LINK,
};

struct FixtureEntry {
    FixtureKind kind = FIXTURE_FILE;
    bool locked = false;  // a folder of mode 000
    bool mount = false;   // a folder a bind mount covers: nothing below it is changed
};

class ChangeScript {
public:
    // mounts: whether bind mounts may be made (the process is root).
    ChangeScript(uint32_t seed, bool mounts);

    // count random changes, one a line, applied to the model as they are
    // written. Half of them are aimed at near (a folder's path below the
    // top, "" for the top): the listed folder, whose entries carry marks.
    std::string Changes(int count, const std::string& near);

    // The folders, "" for the top, whose entries changes may reach: none of
    // them or above them is of mode 000 or a bind mount.
    std::vector<std::string> OpenFolders() const;
    // The bind mounts made, in order.
    const std::vector<std::string>& Mounts() const { return mounts; }
    std::mt19937& Random() { return random; }

private:
    std::string Change();
    std::string CreateFile();
    std::string WriteFile();
    std::string TruncateFile();
    std::string MakeFolder();
    std::string Rename(bool acrossFolders);
    std::string RenameWithin() { return Rename(false); }
    std::string RenameAcross() { return Rename(true); }
    std::string RenameOverFile();
    std::string ReplaceFolder(bool byMove);
    std::string ReplaceFolderByMove() { return ReplaceFolder(true); }
    std::string ReplaceFolderByRemoval() { return ReplaceFolder(false); }
    std::string ReplaceFile();
    std::string Remove();
    std::string HardLink();
    std::string SymbolicLink();
    std::string ToggleLock();
    std::string TagCache();
    std::string BindMount();
    std::string Pause();

    uint32_t Below(uint32_t bound) { return bound ? random() % bound : 0; }
    uint64_t Size();
    std::string NewName(const std::string& folder);
    bool IsOpen(const std::string& folder) const;
    bool HoldsMount(const std::string& path) const;
    // Entries that may be removed, moved or replaced, of the kinds asked
    // (FIXTURE_* bits), half the time among near's own entries.
    std::vector<std::string> Targets(uint32_t kinds) const;
    std::string PickFolder();
    std::string RemoveCommand(const std::string& path) const;
    void MoveInModel(const std::string& from, const std::string& to);
    void RemoveFromModel(const std::string& path);

    std::mt19937 random;
    bool mayMount;
    std::map<std::string, FixtureEntry> entries;  // by path below the top
    std::vector<std::string> mounts;
    std::string near;
    bool nearOnly = false;  // this change aims at near
};

// A line of shell that writes a cache tag into folder (a path from the
// fixture's top): with the signature of a cache when valid, else another.
std::string CacheTagCommand(const std::string& folder, bool valid);

// Text quoted for the shell, any bytes kept.
std::string ShellQuoted(const std::string& text);

// A path below a folder: folder "/" name, or name for the top ("").
std::string JoinPath(const std::string& folder, const std::string& name);
