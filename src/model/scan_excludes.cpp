/*
 * Sorts exclude patterns into forms that are cheap to match, then tests entries against them. A
 * pattern without "/" matches an entry's name: literal names go in a set guarded by a bitmask of
 * their lengths, and other globs are classified so that byte comparisons settle most of them
 * before fnmatch runs. A pattern with "/" matches the entry's whole path. ScopeFor builds that
 * path's folder part once per folder in an ExcludeScope, and each Excludes call then appends one
 * name to it.
 */
#include "model/scan_excludes.h"

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

// Star-only examples: "*.o" gives HEAD_TAIL with head "" and tail ".o"; "*tmp*" gives MIDDLE with
// head "tmp"; "a*b*c" has two runs of stars, so it falls to EXCLUDE_FNMATCH.
ExcludeGlob ClassifyExcludeGlob(const std::string& glob) {
    ExcludeGlob sorted;
    sorted.glob = glob;
    const size_t special = glob.find_first_of("*?[\\");
    if (special == std::string::npos) {
        sorted.kind = EXCLUDE_LITERAL;
        sorted.head = glob;
        return sorted;
    }
    if (glob.find_first_of("?[\\") == std::string::npos) {
        // Stars alone: one run of them splits the glob into a head and a
        // tail; runs at both ends leave a middle to be found anywhere.
        const size_t firstStar = special;
        const size_t lastStar = glob.rfind('*');
        // True when no byte other than '*' lies between the first and last star, so the stars form
        // one run.
        if (glob.find_first_not_of('*', firstStar) > lastStar) {
            sorted.kind = EXCLUDE_HEAD_TAIL;
            sorted.head = glob.substr(0, firstStar);
            sorted.tail = glob.substr(lastStar + 1);
            return sorted;
        }
        if (firstStar == 0 && lastStar == glob.size() - 1) {
            const size_t begin = glob.find_first_not_of('*');
            const size_t end = glob.find_last_not_of('*') + 1;
            // The middle must hold no star of its own, or a substring search could not stand in
            // for the glob.
            if (glob.find('*', begin) >= end) {
                sorted.kind = EXCLUDE_MIDDLE;
                sorted.head = glob.substr(begin, end - begin);
                return sorted;
            }
        }
    }
    // What lies before the first wildcard or escape, and after the last one
    // or the last bracket's end, is matched byte for byte by fnmatch.
    sorted.kind = EXCLUDE_FNMATCH;
    sorted.head = glob.substr(0, special);
    size_t tailStart = glob.size();
    // Scans back to the last wildcard, bracket or escape: "a[bc]d.txt" stops at ']', so the tail
    // is "d.txt" and the head is "a".
    while (tailStart > 0 && std::string_view("*?[]\\").find(glob[tailStart - 1]) == std::string_view::npos)
        --tailStart;
    sorted.tail = glob.substr(tailStart);
    return sorted;
}

// Byte comparisons decide exactly what fnmatch does in any locale: a valid
// multibyte name matches literal bytes only at whole characters, and fnmatch
// compares bytes where a name or glob is not valid in the locale.
bool MatchesExcludeGlob(const ExcludeGlob& glob, const char* name, size_t length) {
    const std::string& head = glob.head;
    const std::string& tail = glob.tail;
    switch (glob.kind) {
    case EXCLUDE_LITERAL:
        return length == head.size() && std::memcmp(name, head.data(), length) == 0;
    case EXCLUDE_MIDDLE:
        return std::string_view(name, length).find(head) != std::string_view::npos;
    case EXCLUDE_HEAD_TAIL:
    case EXCLUDE_FNMATCH:
        // The length test keeps head and tail from overlapping. For HEAD_TAIL these checks decide
        // the match: "*.o" accepts ".o" and refuses "o".
        if (length < head.size() + tail.size() || std::memcmp(name, head.data(), head.size()) != 0 ||
            std::memcmp(name + length - tail.size(), tail.data(), tail.size()) != 0)
            return false;
        return glob.kind == EXCLUDE_HEAD_TAIL || fnmatch(glob.glob.c_str(), name, 0) == 0;
    }
    // Reached only for a kind outside the four handled above.
    return false;
}

void ScanExcludes::AddPattern(const std::string& given) {
    std::string pattern = given;
    while (!pattern.empty() && (pattern.back() == '\n' || pattern.back() == '\r')) pattern.pop_back();
    if (pattern.empty()) return;
    patterns.push_back(pattern);
    if (pattern.find('/') == std::string::npos) {
        ExcludeGlob glob = ClassifyExcludeGlob(pattern);
        if (glob.kind == EXCLUDE_LITERAL) {
            // Each literal sets the bit for its length, and lengths of 63 or more share bit 63.
            // "node_modules" sets bit 12, so Excludes skips the set lookup for names of any length
            // whose bit is clear.
            literalLengths |= uint64_t(1) << std::min<size_t>(pattern.size(), 63);
            literalNames.insert(pattern);
        } else {
            nameGlobs.push_back(std::move(glob));
        }
        return;
    }
    ExcludePathPattern path;
    // A leading "/" anchors the pattern to the path below the scanned folder. That "/" is removed,
    // and the flag keeps its effect.
    path.anchored = pattern[0] == '/';
    path.pattern = pattern.substr(path.anchored ? 1 : 0);
    // "/" alone names the scanned folder, which is never left out.
    if (path.pattern.empty()) return;
    const ExcludeGlob literal = ClassifyExcludeGlob(path.pattern);
    // head is compared at each start the matcher tries, and tail at the path's end. A MIDDLE
    // glob's text can lie anywhere, so it gets no head and no tail.
    if (literal.kind == EXCLUDE_LITERAL) {
        path.head = path.pattern;
        path.tail = path.pattern;
    } else {
        path.head = literal.kind == EXCLUDE_MIDDLE ? std::string() : literal.head;
        path.tail = literal.tail;
    }
    pathPatterns.push_back(std::move(path));
}

bool ScanExcludes::AddPatternsFrom(const std::string& fileName, std::string* error) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        *error = std::strerror(errno ? errno : ENOENT);
        return false;
    }
    std::string line;
    while (std::getline(file, line)) AddPattern(line);
    // Only bad() counts as a failure; the eof and fail bits that end the loop mean the file was
    // read through.
    if (file.bad()) {
        *error = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

void ScanExcludes::Clear() {
    patterns.clear();
    literalNames.clear();
    literalLengths = 0;
    nameGlobs.clear();
    pathPatterns.clear();
    caches = false;
}

bool ScanExcludes::NeedsFolderPath(size_t) const { return !pathPatterns.empty(); }

// With base "/home/u" and folder "src", path becomes "/home/u/src/", belowStart is 8 and
// folderLength is 12. The return value says whether any pattern could exclude an entry here.
bool ScanExcludes::ScopeFor(size_t, const std::string& folderPath, ExcludeScope* scope,
                            const std::string& basePath) const {
    scope->paths.clear();
    for (const ExcludePathPattern& path : pathPatterns) scope->paths.push_back(&path);
    if (!scope->paths.empty()) {
        scope->path = basePath;
        if (!scope->path.empty() && scope->path.back() != '/') scope->path.push_back('/');
        scope->belowStart = scope->path.size();
        scope->path += folderPath;
        if (!folderPath.empty()) scope->path.push_back('/');
        scope->folderLength = scope->path.size();
    }
    return !literalNames.empty() || !nameGlobs.empty() || !scope->paths.empty();
}

bool ScanExcludes::Excludes(const char* name, size_t length, ExcludeScope* scope) const {
    if ((literalLengths >> std::min<size_t>(length, 63) & 1) &&
        literalNames.find(std::string_view(name, length)) != literalNames.end())
        return true;
    for (const ExcludeGlob& glob : nameGlobs) {
        if (MatchesExcludeGlob(glob, name, length)) return true;
    }
    if (scope->paths.empty()) return false;
    // Cutting back to folderLength drops the name that the previous call appended.
    scope->path.resize(scope->folderLength);
    scope->path.append(name, length);
    const std::string_view path = scope->path;
    for (const ExcludePathPattern* pattern : scope->paths) {
        // The tail check is done once per pattern, before any start position is tried.
        if (path.size() < pattern->tail.size() ||
            path.compare(path.size() - pattern->tail.size(), pattern->tail.size(), pattern->tail) != 0)
            continue;
        // The tails of the path that begin at a name, as du tries them: the
        // whole path, then what follows each "/"; an anchored pattern, the
        // path below the scanned folder alone.
        for (size_t start = pattern->anchored ? scope->belowStart : 0;;) {
            if (path.compare(start, pattern->head.size(), pattern->head) == 0 &&
                fnmatch(pattern->pattern.c_str(), scope->path.c_str() + start, 0) == 0)
                return true;
            // An anchored pattern is tried only from belowStart, so the loop runs once for it.
            const size_t slash = pattern->anchored ? std::string_view::npos : path.find('/', start);
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
    }
    return false;
}

// Splits "a/b/c" into folder "a/b" and name "c", then tests that name as a walk of "a/b" would.
bool ScanExcludes::ExcludesPath(const std::string& pathBelow, const std::string& basePath) const {
    const size_t lastSlash = pathBelow.rfind('/');
    const std::string folderPath = lastSlash == std::string::npos ? std::string() : pathBelow.substr(0, lastSlash);
    const std::string name = pathBelow.substr(lastSlash == std::string::npos ? 0 : lastSlash + 1);
    size_t depth = 0;
    for (char c : pathBelow) depth += c == '/';
    ExcludeScope scope;
    return ScopeFor(depth, folderPath, &scope, basePath) && Excludes(name.c_str(), name.size(), &scope);
}

// True when the bytes begin with the cache tag signature; longer contents still match.
bool IsCacheTag(const char* bytes, size_t length) {
    return length >= SCAN_CACHE_TAG_SIGNATURE_LENGTH &&
           std::memcmp(bytes, SCAN_CACHE_TAG_SIGNATURE, SCAN_CACHE_TAG_SIGNATURE_LENGTH) == 0;
}
