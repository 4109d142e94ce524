// The headless comparison: `volumetra --compare OLD NEW [--top N | --all]
// [--apparent-size] [--json]` reads two scan files (plain or compressed with
// zstd, "-" for standard input) and prints the entries that grew most and
// those that shrank most between them (or every changed one), then the
// totals, for people or as one JSON document, with no window and no display.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// How many entries of each direction are printed without --top.
constexpr size_t COMPARE_TOP_DEFAULT = 20;
// Exit code when a file cannot be read or is no scan file.
constexpr int COMPARE_FAILED = 2;

// What a comparison is asked for.
struct CompareRequest {
    size_t top = COMPARE_TOP_DEFAULT;  // entries of each direction
    bool all = false;                  // every changed entry, whatever top says
    bool apparentSize = false;         // apparent sizes, every link counted, not disk usage
    bool json = false;                 // one JSON document, not the report for people
};

// Compares the scan in earlierFile with the one in laterFile and prints the
// report to out: a heading, then one line per entry ("+1,234,567  PATH",
// with "(new)" or "(gone)" after an entry only one scan has; paths as
// TerminalText writes them, so that every entry is one line), for those that
// grew and those that shrank, then the totals. Sizes are counted as the
// window counts them by default (disk usage).
//
// As JSON, with plain numbers and paths written as the scan file writes
// names:
//
//   {"old":{"root":PATH,"timestamp":SECONDS},"new":{...},"sizes":"disk"|"apparent",
//    "total":{"old":N,"new":N},
//    "changes":[{"path":PATH,"kind":"changed"|"new"|"gone","old":N,"new":N},...]}
//
// a timestamp null where the file gives none, the changes those that grew
// (most first) then those that shrank (most first).
//
// Returns 0, or COMPARE_FAILED after a one-line message on standard error.
int RunScanCompare(const std::string& earlierFile, const std::string& laterFile, const CompareRequest& request,
                   FILE* out);
