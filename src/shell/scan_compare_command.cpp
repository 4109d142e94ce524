/*
 * Runs the headless comparison: both scan files are read at once, their trees compared by
 * CompareScans, and the result printed as the report for people or as one JSON document before
 * both trees are freed. The global sizeCount is set before reading because the totals are counted
 * while each file is read, and PrintJson names the same setting in its output. Returns 0, or
 * COMPARE_FAILED after a message on standard error.
 */
#include "shell/scan_compare_command.h"

#include <malloc.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "model/item_tree.h"
#include "model/scan_compare.h"
#include "model/scan_file.h"
#include "model/terminal_text.h"
#include "shell/command_report.h"

namespace {

// 64 MiB (64 << 20 = 67,108,864 bytes) of extra heap asked for on each growth.
constexpr int COMPARE_HEAP_PAD = 64 << 20;

int Refuse(const std::string& message) { return ReportCommandProblem(message, COMPARE_FAILED); }

// Commas every three digits from the right: for 1234567 there are 7 digits, and a comma goes
// before positions 1 and 4, where (7 - i) % 3 == 0, giving "1,234,567"; 999 gets none.
std::string Grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

// The sign comes from the negative flag alone, so no change prints as "+0".
std::string ChangeText(const SizeChange& change) {
    return (change.negative ? "-" : "+") + Grouped(change.magnitude);
}

// An empty list still prints its heading, then "(none)".
void PrintEntries(FILE* out, const char* heading, const std::vector<ScanChange>& entries) {
    std::fprintf(out, "%s\n", heading);
    if (entries.empty()) std::fputs("  (none)\n", out);
    for (const ScanChange& entry : entries) {
        std::string line = "  " + ChangeText(entry.change) + "  ";
        line += TerminalText(entry.path);
        if (entry.kind == CHANGE_NEW) line += "  (new)";
        if (entry.kind == CHANGE_GONE) line += "  (gone)";
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), out);
    }
}

void PrintReport(FILE* out, const ScanFileContents& earlier, const ScanFileContents& later,
                 const ScanComparison& comparison) {
    std::string heading = "Grew most (" + TerminalText(earlier.rootPath) + " -> " + TerminalText(later.rootPath) + "):";
    PrintEntries(out, heading.c_str(), comparison.grown);
    PrintEntries(out, "Shrank most:", comparison.shrunk);
    // The change in the total is worked out from the two totals, in the same form as an entry's.
    std::string totals = "Total: " + Grouped(comparison.totalBefore) + " -> " + Grouped(comparison.totalAfter) +
                         " (" + ChangeText(ChangeBetween(comparison.totalBefore, comparison.totalAfter)) + ")\n";
    std::fwrite(totals.data(), 1, totals.size(), out);
}

// One scan's root and date as a JSON object.
std::string JsonScan(const ScanFileContents& scan) {
    std::string text;
    QuoteScanFileName(scan.rootPath, &text);
    // A timestamp of zero is taken as none and written as null.
    return "{\"root\":" + text + ",\"timestamp\":" + (scan.timestamp ? std::to_string(scan.timestamp) : "null") + "}";
}

const char* KindText(ChangeKind kind) {
    switch (kind) {
    case CHANGE_NEW: return "new";
    case CHANGE_GONE: return "gone";
    default: return "changed";
    }
}

// Each change is written as soon as it is built and the buffer cleared, so the document is never
// held whole in memory.
void PrintJson(FILE* out, const ScanFileContents& earlier, const ScanFileContents& later,
               const ScanComparison& comparison) {
    std::string text = "{\"old\":" + JsonScan(earlier) + ",\"new\":" + JsonScan(later) + ",\"sizes\":\"" +
                       (sizeCount == SIZE_APPARENT ? "apparent" : "disk") + "\",\"total\":{\"old\":" +
                       std::to_string(comparison.totalBefore) + ",\"new\":" + std::to_string(comparison.totalAfter) +
                       "},\n\"changes\":[";
    std::string path;
    // The separator goes before each entry: a newline first, then ",\n", so the array never ends
    // in a comma.
    const char* before = "\n";
    // Grown entries first, then shrunk ones, as the header's order describes.
    for (const std::vector<ScanChange>* list : {&comparison.grown, &comparison.shrunk}) {
        for (const ScanChange& entry : *list) {
            QuoteScanFileName(entry.path, &path);
            text += before;
            text += "{\"path\":" + path + ",\"kind\":\"" + KindText(entry.kind) + "\",\"old\":" +
                    std::to_string(entry.before) + ",\"new\":" + std::to_string(entry.after) + "}";
            std::fwrite(text.data(), 1, text.size(), out);
            text.clear();
            before = ",\n";
        }
    }
    text += "\n]}\n";
    std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace

int RunScanCompare(const std::string& earlierFile, const std::string& laterFile, const CompareRequest& request,
                   FILE* out) {
    // Standard input can be read only once, so both files cannot come from it.
    if (earlierFile == "-" && laterFile == "-") return Refuse("only one of the two scan files can be standard input");
    // The totals are counted as each file is read.
    sizeCount = request.apparentSize ? SIZE_APPARENT : SIZE_DISK_USAGE;
    // Two whole trees are built at once and live until the end: the heap
    // grows in large steps rather than a page at a time.
    mallopt(M_TOP_PAD, COMPARE_HEAP_PAD);
    ScanFileContents earlier;
    ScanFileContents later;
    std::string earlierError;
    std::string laterError;
    // The two files are read at once, each on a thread of its own.
    bool earlierRead = false;
    // The thread writes earlier, earlierError and earlierRead by reference; they are read only
    // after join.
    std::thread reader([&] { earlierRead = OpenScanFile(earlierFile, &earlier, &earlierError); });
    bool laterRead = OpenScanFile(laterFile, &later, &laterError);
    reader.join();
    int code = 0;
    // When both files fail, only the earlier one's message is shown.
    if (!earlierRead) {
        code = Refuse(earlierError);
    } else if (!laterRead) {
        code = Refuse(laterError);
    } else {
        ScanComparison comparison;
        // --all passes SIZE_MAX as the limit, so no changed entry is cut off.
        CompareScans(earlier.root, later.root, request.all ? SIZE_MAX : request.top, earlier.rootPath,
                     later.rootPath, &comparison);
        if (request.json)
            PrintJson(out, earlier, later, comparison);
        else
            PrintReport(out, earlier, later, comparison);
        // A buffered write that fails, such as to a full disk or a closed pipe, shows only at the
        // flush and turns a printed report into COMPARE_FAILED.
        if (std::fflush(out) != 0) code = Refuse(std::string("standard output: ") + std::strerror(errno));
    }
    // Both trees are freed on every path, after failures too.
    FreeScanFile(&earlier);
    FreeScanFile(&later);
    return code;
}
