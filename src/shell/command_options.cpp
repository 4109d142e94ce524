/*
 * Holds the texts behind the command line: the one-sentence summary, the help of the positional
 * folder, the synopsis forms and the option table. ReadCommandLine registers every entry of
 * COMMAND_OPTIONS with its parser and asks about options by their long names, so those names are
 * the link between this table and the parsing code. The counts are derived from the arrays' sizes,
 * so adding an entry needs no other change.
 */
#include "shell/command_options.h"

// Shown at the head of --help as the application's description.
const char COMMAND_SUMMARY[] = "Shows where the storage of this machine goes: drives, folders and files by size.";

// Describes the one positional argument; the parser shows it beside "[folder]" in --help.
const char COMMAND_FOLDER_HELP[] =
    "The folder to open first, instead of the last place, or the folder --export scans (the device root "
    "without one). It must lie inside the device root (/, or the folder VOLUMETRA_ROOT names).";

// One string per form of the command, a synopsis line each.
const char* const COMMAND_FORMS[] = {
    "volumetra [FOLDER]",
    "volumetra --export FILE [--compress] [-0] [--exclude PATTERN]... [-X FILE]... [--exclude-caches] [FOLDER]",
    "volumetra --open FILE [--open FILE]...",
    "volumetra --compare OLD NEW [--top N | --all] [--apparent-size] [--json]",
    "volumetra --help | --version",
};
// Derived with sizeof, so it stays right as forms are added or removed.
const size_t COMMAND_FORM_COUNT = sizeof COMMAND_FORMS / sizeof COMMAND_FORMS[0];

// Each long name must match what ReadCommandLine passes to isSet or value, such as "exclude-from";
// renaming one here without there would leave that check unable to find the option.
const CommandOption COMMAND_OPTIONS[] = {
    {"h", "help", nullptr, "Shows this help and exits."},
    {"v", "version", nullptr, "Shows the version and exits."},
    {"o", "export", "file",
     "Scans the folder (the device root without one) and writes the scan to file (- for standard output) in "
     "ncdu's export format, without a window, then exits: 0 when every entry was read, 1 when some could not "
     "be (each told on standard error), 2 when nothing could be written. A file that exists is replaced whole "
     "once the scan is written, a symbolic link in its place is not followed, and a new file is readable by "
     "its owner only. A file whose name ends in .zst is compressed with zstd."},
    {nullptr, "compress", nullptr, "Compresses what --export writes with zstd, whatever the file's name."},
    {"0", "no-progress", nullptr, "Shows no progress line while --export scans."},
    {"q", "quiet", nullptr, "The same as -0."},
    {"f", "open", "file",
     "Shows the scan file (made by --export or by ncdu -o, plain or compressed with zstd; - for standard "
     "input) as a drive of its own; may be given more than once."},
    {nullptr, "exclude", "pattern",
     "Leaves out of the scan the entries whose name matches the shell pattern; a pattern that holds a / is "
     "matched as du and ncdu match it, against the entry's whole path and every tail of it that begins at a "
     "name, * and ? matching a / too, and a leading / ties it to the scanned folder. May be given several "
     "times."},
    {"X", "exclude-from", "file", "Leaves out what the patterns of file say, one a line."},
    {nullptr, "exclude-caches", nullptr, "Leaves out folders holding a valid CACHEDIR.TAG."},
    {"x", "one-file-system", nullptr,
     "Stays on the file system of the folder scanned. Always the rule: other file systems mounted below it "
     "are drives of their own. Accepted for the scripts of du and ncdu."},
    {nullptr, "compare", "old",
     "Compares the scan file (plain or compressed with zstd, - for standard input) with the later scan file "
     "given after it, and prints the entries that grew and shrank most and the totals, without a window, "
     "then exits."},
    {nullptr, "top", "N", "How many entries --compare prints of each kind (default 20)."},
    {nullptr, "all", nullptr, "Makes --compare print every entry that changed, not only the top; takes no --top."},
    {nullptr, "apparent-size", nullptr,
     "Makes --compare count apparent sizes (every link of a file) instead of disk usage."},
    {nullptr, "json", nullptr,
     "Makes --compare print one JSON document: the two scans' roots and dates, the totals, and each changed "
     "path with its old and new size and whether it is new, gone or changed, with plain numbers."},
};
// Derived like COMMAND_FORM_COUNT; the parser registers exactly this many table entries.
const size_t COMMAND_OPTION_COUNT = sizeof COMMAND_OPTIONS / sizeof COMMAND_OPTIONS[0];
