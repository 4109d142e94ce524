// Writes the program's manual page (roff, man macros) on standard output,
// from the option table the command line is parsed from and --help is made
// from, so the three never disagree. The build runs it to make volumetra.1.
//
//   volumetra_manual VERSION DATE volumetra.1
#include <cstdio>
#include <string>

#include "shell/command_options.h"

namespace {

// Text as roff prints it: backslashes escaped, hyphens as minus signs where
// they are options, and no line that roff would read as a request.
std::string Roff(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Roff's \e prints a backslash, so a backslash in the text shows as itself and never
        // starts an escape.
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' || text[i - 1] == '(' ||
                                text[i - 1] == '[' || text[i - 1] == '|')) {
            // A hyphen that begins the text or follows a space, hyphen, '(', '[' or '|' is taken
            // as an option dash and printed as a minus: " --all" becomes " \-\-all". A hyphen
            // inside a word, as in "three-digit", stays plain.
            out += "\\-";
        } else {
            out.push_back(c);
        }
        // The \& goes in after the newline has been copied, so it opens the next line. A line that
        // would begin with '.' or '\'' then starts with a zero-width character instead and is not
        // read as a request.
        if (c == '\n' && i + 1 < text.size() && (text[i + 1] == '.' || text[i + 1] == '\'')) out += "\\&";
    }
    // The first line has no newline before it and gets the same guard here. Empty text is returned
    // empty.
    return (out.empty() || (out[0] != '.' && out[0] != '\'')) ? out : "\\&" + out;
}

void Section(const char* name) { std::printf(".SH %s\n", name); }
void Paragraph(const std::string& text) { std::printf(".PP\n%s\n", Roff(text).c_str()); }
// The term is printed unescaped, so callers pass it already in roff form; only the description
// goes through Roff.
void Item(const std::string& term, const std::string& text) {
    std::printf(".TP\n%s\n%s\n", term.c_str(), Roff(text).c_str());
}

// Builds the bold option names and the italic value. For short name "o", long name "export" and
// value name "FILE" the result is \fB\-o\fR, \fB\-\-export\fR \fIFILE\fR. The short-name part and
// its comma are left out when shortName is null.
std::string OptionTerm(const CommandOption& option) {
    std::string term;
    if (option.shortName) term += "\\fB\\-" + std::string(option.shortName) + "\\fR, ";
    term += "\\fB\\-\\-" + Roff(option.longName) + "\\fR";
    if (option.valueName) term += " \\fI" + Roff(option.valueName) + "\\fR";
    return term;
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output is reopened onto the third argument, so every printf below writes the page
    // there. A wrong argument count or a file that cannot be opened gives status 2 and the usage
    // line on stderr.
    if (argc != 4 || !std::freopen(argv[3], "w", stdout)) {
        std::fprintf(stderr, "usage: volumetra_manual VERSION DATE FILE\n");
        return 2;
    }
    // The .TH arguments are the title, section 1, the date from the second argument, the source
    // "volumetra VERSION" and the manual's name.
    std::printf(".TH VOLUMETRA 1 \"%s\" \"volumetra %s\" \"User Commands\"\n", argv[2], argv[1]);
    Section("NAME");
    std::printf("volumetra \\- shows where the storage of this machine goes\n");
    Section("SYNOPSIS");
    // Each synopsis form but the first is preceded by .br, so every form starts its own output
    // line.
    for (size_t i = 0; i < COMMAND_FORM_COUNT; ++i) std::printf("%s%s\n", i ? ".br\n" : "", Roff(COMMAND_FORMS[i]).c_str());
    Section("DESCRIPTION");
    Paragraph(COMMAND_SUMMARY);
    Paragraph("Without an option it opens its window: the drives with their capacity and free space, a folder tree, "
              "a sortable list of sizes and shares, a pie chart and a treemap, filled by a scan that runs in the "
              "background. With --export, --compare or --help it works without a window or a display, as a "
              "command for scripts.");
    Paragraph("Scan files are ncdu's JSON export format: what --export writes ncdu reads with -f, and what ncdu -o "
              "writes Volumetra opens with --open and compares with --compare, plain or compressed with zstd.");
    Section("OPTIONS");
    // Each entry of the option table becomes one tagged paragraph, the same table the command line
    // and --help use.
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; ++i) Item(OptionTerm(COMMAND_OPTIONS[i]), COMMAND_OPTIONS[i].help);
    Item("\\fIfolder\\fR", COMMAND_FOLDER_HELP);
    Section("EXCLUDE PATTERNS");
    Paragraph("A pattern without a / is a shell pattern matched against each entry's name, at any depth. A pattern "
              "with a / is matched as du and ncdu match it: against the entry's whole path and every tail of it "
              "that begins at a name, with * and ? matching a / as well; sub/*.log leaves out every .log file "
              "anywhere below a folder named sub. A pattern that begins with a / is tied to the scanned folder: "
              "/build leaves out the folder build at the top of the scan only. One exclude file given to "
              "volumetra -X, du -X and ncdu -X gives the same totals in all three, but for patterns that begin "
              "with a /.");
    Section("EXIT STATUS");
    Item("0", "Done; with --export, every entry could be read.");
    Item("1", "With --export: the scan was written whole, but some entries could not be read; each is told on "
              "standard error, and the file marks it.");
    Item("2", "A command line the program cannot follow, a folder it cannot scan, or a file it cannot read or "
              "write; one line on standard error says which.");
    Section("ENVIRONMENT");
    Item("\\fBVOLUMETRA_ROOT\\fR", "A folder the program shows as the root of the machine instead of /.");
    Item("\\fBXDG_STATE_HOME\\fR", "Where the scans of each drive are kept for comparison (by default "
                                   "~/.local/state), in volumetra/scans.");
    Section("FILES");
    Item("\\fI~/.local/state/volumetra/scans/\\fR",
         "The kept scans, one folder per drive, compressed with zstd; only their owner can read them.");
    Item("\\fI~/.config/Korvanta/Volumetra.conf\\fR", "The window's settings, readable by their owner only.");
    Section("NOTES");
    Paragraph("Names and paths printed on a terminal or on standard error have their control bytes, and bytes "
              "that are not UTF-8, written as three-digit octal escapes (\\033), and a backslash as \\\\, so no "
              "name can act on the terminal.");
    Section("EXAMPLES");
    // .nf/.fi turn filling off so the three commands keep their line breaks, and .RS/.RE indent
    // them. Roff still turns their option dashes into minus signs.
    std::printf(".nf\n.RS\n%s\n.RE\n.fi\n",
                Roff("volumetra -o /srv/scans/home.json.zst /home\n"
                     "ssh host volumetra -o - / | volumetra -f -\n"
                     "volumetra --compare old.json.zst new.json.zst --all --json")
                    .c_str());
    Section("SEE ALSO");
    std::printf("\\fBdu\\fR(1), \\fBncdu\\fR(1), \\fBzstd\\fR(1)\n");
    // Buffered output may fail only at the flush, so both the flush result and the stream's error
    // flag are checked. A page that was not fully written ends with status 1.
    return std::fflush(stdout) != 0 || std::ferror(stdout) ? 1 : 0;
}
