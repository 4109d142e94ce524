/*
 * Turns a seeded random stream into lines of shell that change a fixture. It keeps a map of the
 * fixture's entries by path, so that each change aims at something that exists and names something
 * that does not. Changes draws one weighted kind per line through Change, and each kind picks its
 * targets from Targets or PickFolder. Each kind then updates the map, through MoveInModel,
 * RemoveFromModel or a direct write, and returns its line, or "" when it finds nothing to act on.
 * IsOpen and HoldsMount keep folders of mode 000, bind mounts and everything below them out of
 * reach.
 */
#include "support/change_script.h"

#include <algorithm>
#include <iterator>

#include "model/scan_excludes.h"

namespace {

// Names are often used again, so that a new entry takes the name of one
// gone; some hold bytes that are no UTF-8, a blank or a backslash, and two
// differ only in case.
const char* const FIXTURE_NAME_POOL[] = {"f", "F", "data", "\xc3\xa9t\xc3\xa9", "\xff\xfe", "sp ace", "b\\s", "x.bin"};

// A top-level name has no slash and gets "" for the top: "a/b/c" gives "a/b", and "c" gives "".
std::string ParentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The empty folder stands for the top, so every path counts as below it. The slash check keeps
// "ab" from counting as below "a".
bool IsAtOrBelow(const std::string& path, const std::string& folder) {
    return folder.empty() || path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// A path as the script names it, from the fixture's top.
std::string ScriptPath(const std::string& path) { return ShellQuoted(path.empty() ? "." : "./" + path); }

}  // namespace

// Each quote inside becomes '\'' (close, escaped quote, reopen), so "it's" gives 'it'\''s'. Every
// other byte, bytes that are not UTF-8 included, passes through as is, since single quotes make
// the shell take it literally.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted.push_back(c);
    }
    return quoted + "'";
}

// printf with a %s format writes the quoted text as data, followed by one newline.
std::string CacheTagCommand(const std::string& folder, bool valid) {
    return "printf '%s\\n' " + ShellQuoted(valid ? SCAN_CACHE_TAG_SIGNATURE : "Signature: not a cache") + " > " +
           ScriptPath(JoinPath(folder, SCAN_CACHE_TAG_NAME));
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// All choices come from this generator, so the same seed and the same calls give the same lines.
ChangeScript::ChangeScript(uint32_t seed, bool mounts) : random(seed), mayMount(mounts) {}

// Whether a change aims at near is drawn again for each line, so about half of the lines go to
// near's folder. The model carries over between calls, so a later script builds on the entries an
// earlier one made.
std::string ChangeScript::Changes(int count, const std::string& aim) {
    near = aim;
    std::string script;
    for (int i = 0; i < count; ++i) {
        nearOnly = Below(2) == 0;
        std::string line = Change();
        // A pause first would leave the round without a change.
        if (i == 0 && line.rfind("sleep", 0) == 0) line = CreateFile();
        script += line + "\n";
    }
    return script;
}

// Picks a kind by weight and tries up to 20 times for a line that is not empty. It then falls back
// to CreateFile, which always returns a line.
std::string ChangeScript::Change() {
    struct Weighted {
        std::string (ChangeScript::*make)();
        uint32_t weight;
    };
    // The weights sum to 33, so CreateFile at 4 is drawn about one time in eight.
    static const Weighted SCRIPT_CHANGES[] = {
        {&ChangeScript::CreateFile, 4},
        {&ChangeScript::WriteFile, 3},
        {&ChangeScript::TruncateFile, 2},
        {&ChangeScript::MakeFolder, 3},
        {&ChangeScript::RenameWithin, 2},
        {&ChangeScript::RenameAcross, 2},
        {&ChangeScript::RenameOverFile, 1},
        {&ChangeScript::ReplaceFolderByMove, 2},
        {&ChangeScript::ReplaceFolderByRemoval, 2},
        {&ChangeScript::ReplaceFile, 2},
        {&ChangeScript::Remove, 2},
        {&ChangeScript::HardLink, 2},
        {&ChangeScript::SymbolicLink, 2},
        {&ChangeScript::ToggleLock, 1},
        {&ChangeScript::TagCache, 1},
        {&ChangeScript::BindMount, 1},
        {&ChangeScript::Pause, 1},
    };
    uint32_t sum = 0;
    for (const Weighted& change : SCRIPT_CHANGES) sum += change.weight;
    // A change with nothing to aim at (no file to write, say) gives way to
    // another.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // A walk down the table: a pick of 5 skips CreateFile (weight 4) and leaves 1, which falls
        // within WriteFile's weight of 3.
        uint32_t pick = Below(sum);
        for (const Weighted& change : SCRIPT_CHANGES) {
            if (pick >= change.weight) {
                pick -= change.weight;
                continue;
            }
            std::string line = (this->*change.make)();
            if (!line.empty()) return line;
            // An empty line ends this walk, and the next attempt draws again from the whole table.
            break;
        }
    }
    return CreateFile();
}

// A quarter of sizes are 0, a quarter are 1 to 4096 and half are 0 to 199999, so empty and small
// files come up often.
uint64_t ChangeScript::Size() {
    switch (Below(4)) {
    case 0: return 0;
    case 1: return 1 + Below(4096);
    default: return Below(200000);
    }
}

// Half the time a digit from 0 to 9 is appended. From the twelfth attempt on, the attempt number
// is appended instead ("data11"), and it changes with each try. The name returned is not yet in
// the model under folder.
std::string ChangeScript::NewName(const std::string& folder) {
    for (int attempt = 0;; ++attempt) {
        std::string name = FIXTURE_NAME_POOL[Below(std::size(FIXTURE_NAME_POOL))];
        if (attempt > 10 || Below(2)) name += std::to_string(attempt > 10 ? attempt : Below(10));
        if (!entries.count(JoinPath(folder, name))) return name;
    }
}

// Walks from folder up to the top, stopping short of the top itself. Each step must be a folder in
// the model that is neither locked nor a mount. A path the model lacks counts as closed, and the
// top ("") is always open.
bool ChangeScript::IsOpen(const std::string& folder) const {
    for (std::string at = folder; !at.empty(); at = ParentOf(at)) {
        auto found = entries.find(at);
        if (found == entries.end() || found->second.kind != FIXTURE_FOLDER || found->second.locked ||
            found->second.mount)
            return false;
    }
    return true;
}

// Targets skips any path that is a mount or lies above one, so no change moves or removes a mount
// or a folder holding one.
bool ChangeScript::HoldsMount(const std::string& path) const {
    for (const std::string& mount : mounts) {
        if (IsAtOrBelow(mount, path)) return true;
    }
    return false;
}

// The top always comes first, so the list is never empty and PickFolder can index it.
std::vector<std::string> ChangeScript::OpenFolders() const {
    std::vector<std::string> folders = {""};
    for (const auto& [path, entry] : entries) {
        if (entry.kind == FIXTURE_FOLDER && IsOpen(path)) folders.push_back(path);
    }
    return folders;
}

// kinds is a bitmask: (1 << FIXTURE_FILE) | (1 << FIXTURE_LINK) is 5 and selects files and links.
// Only the entry's parent must be open, so a locked folder can itself still be chosen.
std::vector<std::string> ChangeScript::Targets(uint32_t kinds) const {
    std::vector<std::string> all;
    std::vector<std::string> nearby;
    for (const auto& [path, entry] : entries) {
        if (!(kinds & (1u << entry.kind)) || !IsOpen(ParentOf(path)) || HoldsMount(path)) continue;
        all.push_back(path);
        if (ParentOf(path) == near) nearby.push_back(path);
    }
    // A near-only draw falls back to all entries when near has none that qualify.
    return nearOnly && !nearby.empty() ? nearby : all;
}

// When near is locked, under a mount or missing, the folder is picked uniformly among the open
// ones.
std::string ChangeScript::PickFolder() {
    if (nearOnly && IsOpen(near)) return near;
    std::vector<std::string> folders = OpenFolders();
    return folders[Below(static_cast<uint32_t>(folders.size()))];
}

// Replaces the from prefix of every key in the subtree with to: moving "a" to "b/c" turns "a/x"
// into "b/c/x". The moved entries are gathered apart and inserted after the loop, so the loop
// never visits them. insert keeps any key already present, so to must be free in the model
// beforehand.
void ChangeScript::MoveInModel(const std::string& from, const std::string& to) {
    std::map<std::string, FixtureEntry> moved;
    for (auto at = entries.begin(); at != entries.end();) {
        if (IsAtOrBelow(at->first, from)) {
            moved[to + at->first.substr(from.size())] = at->second;
            at = entries.erase(at);
        } else {
            ++at;
        }
    }
    entries.insert(moved.begin(), moved.end());
}

// Drops path and everything below it.
void ChangeScript::RemoveFromModel(const std::string& path) {
    for (auto at = entries.begin(); at != entries.end();) {
        if (IsAtOrBelow(at->first, path))
            at = entries.erase(at);
        else
            ++at;
    }
}

// A subtree that holds a folder of mode 000 is opened up before it is
// removed: an ordinary user cannot empty it otherwise.
std::string ChangeScript::RemoveCommand(const std::string& path) const {
    // A locked entry anywhere in the subtree, path itself included, brings in the chmod.
    for (const auto& [below, entry] : entries) {
        if (entry.locked && IsAtOrBelow(below, path))
            return "chmod -R u+rwx " + ScriptPath(path) + " && rm -rf " + ScriptPath(path);
    }
    return "rm -rf " + ScriptPath(path);
}

// The entry is recorded before the line is returned, so later lines of the same script may aim at
// it.
std::string ChangeScript::CreateFile() {
    const std::string folder = PickFolder();
    const std::string path = JoinPath(folder, NewName(folder));
    entries[path] = FixtureEntry{FIXTURE_FILE};
    // Now and then sparse: its apparent size and its blocks differ.
    if (Below(5) == 0) return "truncate -s " + std::to_string(Size()) + " " + ScriptPath(path);
    return "head -c " + std::to_string(Size()) + " /dev/urandom > " + ScriptPath(path);
}

// Appends 1 to 100000 bytes to an existing file. With no file to aim at it returns "", and Change
// draws again.
std::string ChangeScript::WriteFile() {
    std::vector<std::string> files = Targets(1u << FIXTURE_FILE);
    if (files.empty()) return "";
    const std::string& path = files[Below(static_cast<uint32_t>(files.size()))];
    return "head -c " + std::to_string(1 + Below(100000)) + " /dev/urandom >> " + ScriptPath(path);
}

std::string ChangeScript::TruncateFile() {
    std::vector<std::string> files = Targets(1u << FIXTURE_FILE);
    if (files.empty()) return "";
    const std::string& path = files[Below(static_cast<uint32_t>(files.size()))];
    return "truncate -s " + std::to_string(Size()) + " " + ScriptPath(path);
}

// Each name inside the new folder is checked with NewName against the model, which already holds
// the new folder.
std::string ChangeScript::MakeFolder() {
    const std::string folder = PickFolder();
    const std::string path = JoinPath(folder, NewName(folder));
    entries[path] = FixtureEntry{FIXTURE_FOLDER};
    std::string line = "mkdir " + ScriptPath(path);
    // Filled at once: what is made in it before it is watched must still
    // be seen.
    if (Below(2)) {
        const std::string file = JoinPath(path, NewName(path));
        entries[file] = FixtureEntry{FIXTURE_FILE};
        line += " && head -c " + std::to_string(Size()) + " /dev/urandom > " + ScriptPath(file);
    }
    if (Below(3) == 0) {
        const std::string sub = JoinPath(path, NewName(path));
        entries[sub] = FixtureEntry{FIXTURE_FOLDER};
        line += " && mkdir " + ScriptPath(sub);
    }
    return line;
}

// Any kind may be moved. mv -T takes the destination as the new name itself, never as a folder to
// move into.
std::string ChangeScript::Rename(bool acrossFolders) {
    std::vector<std::string> targets = Targets(~0u);
    if (targets.empty()) return "";
    const std::string from = targets[Below(static_cast<uint32_t>(targets.size()))];
    // Copied, since MoveInModel erases the entry under from.
    const FixtureEntry entry = entries[from];
    const std::string folder = acrossFolders ? PickFolder() : ParentOf(from);
    // A folder cannot be moved into its own subtree, so that draw returns "".
    if (entry.kind == FIXTURE_FOLDER && IsAtOrBelow(folder, from)) return "";
    // A folder moved to another parent changes its "..": an ordinary user
    // needs to write it.
    if (entry.locked && folder != ParentOf(from)) return "";
    const std::string to = JoinPath(folder, NewName(folder));
    MoveInModel(from, to);
    return "mv -T " + ScriptPath(from) + " " + ScriptPath(to);
}

// Moves one file or link over another. The replaced entry leaves the model first, so MoveInModel
// can insert at its key. Drawing the same entry twice returns "".
std::string ChangeScript::RenameOverFile() {
    std::vector<std::string> files = Targets((1u << FIXTURE_FILE) | (1u << FIXTURE_LINK));
    if (files.size() < 2) return "";
    const std::string from = files[Below(static_cast<uint32_t>(files.size()))];
    const std::string to = files[Below(static_cast<uint32_t>(files.size()))];
    if (from == to) return "";
    RemoveFromModel(to);
    MoveInModel(from, to);
    return "mv -T " + ScriptPath(from) + " " + ScriptPath(to);
}

// Takes the folder away from its path, by moving it elsewhere or deleting it, then makes a new
// empty folder there. Half the time it puts back one of the old child names, as a file or a
// folder.
std::string ChangeScript::ReplaceFolder(bool byMove) {
    std::vector<std::string> folders = Targets(1u << FIXTURE_FOLDER);
    if (folders.empty()) return "";
    const std::string path = folders[Below(static_cast<uint32_t>(folders.size()))];
    // The names it held, one of which its successor may take again.
    std::vector<std::string> held;
    for (const auto& [below, entry] : entries) {
        // Only direct children count: for path "a", holding "a/x" and "a/x/y", held is just "x".
        if (ParentOf(below) == path) held.push_back(below.substr(path.size() + 1));
    }
    std::string line;
    if (byMove) {
        const std::string folder = PickFolder();
        // The same limits as in Rename: not into its own subtree, and a locked folder only within
        // its parent.
        if (IsAtOrBelow(folder, path) || (entries[path].locked && folder != ParentOf(path))) return "";
        const std::string to = JoinPath(folder, NewName(folder));
        MoveInModel(path, to);
        line = "mv -T " + ScriptPath(path) + " " + ScriptPath(to);
    } else {
        line = RemoveCommand(path);
        RemoveFromModel(path);
    }
    // The new folder starts unlocked, whatever the old one was.
    entries[path] = FixtureEntry{FIXTURE_FOLDER};
    line += " && mkdir " + ScriptPath(path);
    if (!held.empty() && Below(2)) {
        const std::string again = JoinPath(path, held[Below(static_cast<uint32_t>(held.size()))]);
        if (Below(2)) {
            entries[again] = FixtureEntry{FIXTURE_FILE};
            line += " && head -c " + std::to_string(Size()) + " /dev/urandom > " + ScriptPath(again);
        } else {
            entries[again] = FixtureEntry{FIXTURE_FOLDER};
            line += " && mkdir " + ScriptPath(again);
        }
    }
    return line;
}

// rm -f and then a write gives a new file at the same name. A link chosen here becomes a plain
// file in the model.
std::string ChangeScript::ReplaceFile() {
    std::vector<std::string> files = Targets((1u << FIXTURE_FILE) | (1u << FIXTURE_LINK));
    if (files.empty()) return "";
    const std::string path = files[Below(static_cast<uint32_t>(files.size()))];
    entries[path] = FixtureEntry{FIXTURE_FILE};
    return "rm -f " + ScriptPath(path) + " && head -c " + std::to_string(Size()) + " /dev/urandom > " + ScriptPath(path);
}

// The command is built before the model drops the subtree, because RemoveCommand looks for locked
// entries in it.
std::string ChangeScript::Remove() {
    std::vector<std::string> targets = Targets(~0u);
    if (targets.empty()) return "";
    const std::string path = targets[Below(static_cast<uint32_t>(targets.size()))];
    std::string line = RemoveCommand(path);
    RemoveFromModel(path);
    return line;
}

// Both names are recorded as plain files. The model does not note that they share their data.
std::string ChangeScript::HardLink() {
    std::vector<std::string> files = Targets(1u << FIXTURE_FILE);
    if (files.empty()) return "";
    const std::string from = files[Below(static_cast<uint32_t>(files.size()))];
    const std::string folder = PickFolder();
    const std::string to = JoinPath(folder, NewName(folder));
    entries[to] = FixtureEntry{FIXTURE_FILE};
    return "ln " + ScriptPath(from) + " " + ScriptPath(to);
}

std::string ChangeScript::SymbolicLink() {
    const std::string folder = PickFolder();
    const std::string path = JoinPath(folder, NewName(folder));
    // Never followed: only the target's length counts.
    std::string target;
    switch (Below(3)) {
    case 0: target = "missing"; break;
    // A model path is relative to the top, but the link resolves it from its own folder, so the
    // target may not exist. An empty model gives "/".
    case 1: target = entries.empty() ? "/" : std::next(entries.begin(), Below(entries.size()))->first; break;
    default: target = std::string(1 + Below(300), 't'); break;
    }
    entries[path] = FixtureEntry{FIXTURE_LINK};
    return "ln -s " + ShellQuoted(target) + " " + ScriptPath(path);
}

// Targets checks only the parent, so a folder already locked can be chosen here, and it goes back
// to 755.
std::string ChangeScript::ToggleLock() {
    std::vector<std::string> folders = Targets(1u << FIXTURE_FOLDER);
    if (folders.empty()) return "";
    const std::string path = folders[Below(static_cast<uint32_t>(folders.size()))];
    FixtureEntry& entry = entries[path];
    entry.locked = !entry.locked;
    return std::string("chmod ") + (entry.locked ? "000 " : "755 ") + ScriptPath(path);
}

// One tag per folder: if that name is already in the model, it returns "". The tag is recorded as
// a file.
std::string ChangeScript::TagCache() {
    const std::string folder = PickFolder();
    const std::string path = JoinPath(folder, SCAN_CACHE_TAG_NAME);
    if (entries.count(path)) return "";
    entries[path] = FixtureEntry{FIXTURE_FILE};
    // Now and then a tag whose signature is wrong: no cache.
    return CacheTagCommand(folder, Below(4) != 0);
}

// Only when mounts are allowed, and at most two. The new entry is marked as a mount, so IsOpen
// treats it as closed, and HoldsMount keeps the folders above it from being moved.
std::string ChangeScript::BindMount() {
    if (!mayMount || mounts.size() >= 2) return "";
    const std::string folder = PickFolder();
    const std::string path = JoinPath(folder, NewName(folder));
    // The folder or one above it: the mount shows it again inside itself.
    std::vector<std::string> above = {folder};
    for (std::string at = folder; !at.empty();) {
        at = ParentOf(at);
        above.push_back(at);
    }
    // For folder "a/b" the sources are "a/b", "a" and "" (the top).
    const std::string source = above[Below(static_cast<uint32_t>(above.size()))];
    entries[path] = FixtureEntry{FIXTURE_FOLDER, false, true};
    mounts.push_back(path);
    // A mount changes no entry a watch sees: one made and removed in its
    // folder afterwards tells the folder changed after it.
    const std::string noted = ScriptPath(JoinPath(folder, ".mount-noted"));
    return "mkdir " + ScriptPath(path) + " && mount --bind " + ScriptPath(source) + " " + ScriptPath(path) + " && : > " + noted +
           " && rm " + noted;
}

// Gives "sleep 0.1" to "sleep 0.5". Changes swaps a pause drawn for the first line for a new file.
std::string ChangeScript::Pause() {
    // Changes spread in time land while a rescan runs.
    return "sleep 0." + std::to_string(1 + Below(5));
}
