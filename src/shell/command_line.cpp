/*
 * Turns the program's arguments into one outcome: help or version text, a headless comparison or
 * export that runs here and hands back its exit code, or a window run with an optional start
 * folder or scan files to open. Arguments are decoded from host bytes to QString, parsed against
 * the option table plus Qt's own window options, and checked for combinations that do not go
 * together. File and folder names are turned back into host bytes before use. COMMAND_LINE_RUN
 * asks the caller to open the window; any other result is the process's exit code.
 */
#include "shell/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/path_list.h"
#include "platform/host_device.h"
#include "platform/host_names.h"
#include "platform/host_place.h"
#include "platform/input_spool.h"
#include "resources/version.h"
#include "shell/command_options.h"
#include "shell/command_report.h"
#include "shell/scan_compare_command.h"
#include "shell/scan_export.h"
#include "scan/exclusions.h"

namespace {

// The name used in messages, in --help, in --version, and as the program's argument when argv is
// empty.
const char PROGRAM_NAME[] = "volumetra";

// Options of QGuiApplication and QApplication that take a value, and those
// that do not; the application object reads them, this parser only lets them by.
const char* const QT_VALUE_OPTIONS[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                        "qwindowgeometry", "qwindowicon", "qwindowtitle", "style",
                                        "stylesheet", "session", "display", "geometry"};
// Switches of Qt's that take no value; like the value options they are hidden from --help.
const char* const QT_FLAG_OPTIONS[] = {"reverse", "widgetcount"};

// Host bytes to UTF-16 through DecodeHostName, so the parser works on QStrings; HostBytes below
// goes the other way with EncodeHostPath before a name reaches the file system.
QString DecodedArgument(const char* bytes) {
    std::vector<char16_t> text;
    DecodeHostName(bytes, std::strlen(bytes), &text);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string HostBytes(const QString& text) {
    std::string bytes;
    EncodeHostPath(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()), &bytes);
    return bytes;
}

// Writes the bytes as they are, so a % in help text or a name is never read as a format.
void Print(FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

// Reports the message and returns COMMAND_LINE_BAD, so a check can end with `return Refuse(...)`.
int Refuse(const std::string& message) { return ReportCommandProblem(message, COMMAND_LINE_BAD); }

// The message for a folder that cannot be opened, after "volumetra: FOLDER: ".
std::string FolderProblem(HostPlaceStatus status, int error, const std::string& root) {
    // The default case takes error as an errno value and prints the system's text for it.
    switch (status) {
    case HOST_PLACE_MISSING: return "no such folder";
    case HOST_PLACE_NOT_FOLDER: return "not a folder";
    case HOST_PLACE_OUTSIDE_ROOT: return "outside the device root " + root;
    case HOST_PLACE_NOT_ON_DRIVE: return "not on a storage drive";
    default: return std::strerror(error);
    }
}

}  // namespace

// Every early return leaves *startPlace null, since it is cleared first; scanFiles may be null,
// and then --open files are only checked, not handed back.
int ReadCommandLine(int argc, char** argv, PathList** startPlace, std::vector<std::string>* scanFiles) {
    *startPlace = nullptr;
    if (scanFiles) scanFiles->clear();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(DecodedArgument(argv[i]));
    // QCommandLineParser::parse treats the first argument as the program's name; without this, an
    // empty argv would have no name and later arguments could be taken for it.
    if (arguments.isEmpty()) arguments.append(QString::fromLatin1(PROGRAM_NAME));

    QCommandLineParser parser;
    // Qt's window options are single-dash words ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // COMMAND_SUMMARY heads the --help text.
    parser.setApplicationDescription(QString::fromUtf8(COMMAND_SUMMARY));
    // Each table entry becomes one option: the long name always, the short name when there is one,
    // and a valueName makes it take a value shown under that name in --help.
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; ++i) {
        const CommandOption& entry = COMMAND_OPTIONS[i];
        QStringList names;
        if (entry.shortName) names.append(QString::fromLatin1(entry.shortName));
        names.append(QString::fromLatin1(entry.longName));
        parser.addOption(QCommandLineOption(names, QString::fromUtf8(entry.help),
                                            entry.valueName ? QString::fromLatin1(entry.valueName) : QString()));
    }
    // Qt's options are registered only so the parser accepts them instead of failing on an unknown
    // option; "value" makes each one consume the word after it.
    for (const char* name : QT_VALUE_OPTIONS) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : QT_FLAG_OPTIONS) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // The parser accepts any number of positional arguments; the counts each form allows are
    // checked further down.
    parser.addPositionalArgument(QStringLiteral("folder"), QString::fromUtf8(COMMAND_FOLDER_HELP),
                                 QStringLiteral("[folder]"));
    // Shorthands so each check can name an option by a plain C string.
    const auto isSet = [&parser](const char* name) { return parser.isSet(QString::fromLatin1(name)); };
    const auto value = [&parser](const char* name) { return parser.value(QString::fromLatin1(name)); };
    const auto values = [&parser](const char* name) { return parser.values(QString::fromLatin1(name)); };

    // An unknown option or a missing value ends here with the parser's message and a hint line.
    if (!parser.parse(arguments)) {
        Refuse(parser.errorText().toStdString());
        Print(stderr, std::string("Try '") + PROGRAM_NAME + " --help' for more information.\n");
        return COMMAND_LINE_BAD;
    }
    if (isSet("help")) {
        // Without an application object the parser cannot name the program.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QString::fromLatin1(PROGRAM_NAME));
        Print(stdout, text.toStdString());
        return 0;
    }
    if (isSet("version")) {
        Print(stdout, std::string(PROGRAM_NAME) + " " + VOLUMETRA_VERSION + "\n");
        return 0;
    }

    // The exclusions given here are this run's, for the export or the window.
    ScanExcludes given;
    // Patterns are kept as host bytes, the same form HostBytes gives every other name.
    for (const QString& pattern : values("exclude")) given.AddPattern(HostBytes(pattern));
    for (const QString& file : values("exclude-from")) {
        std::string error;
        // An --exclude-from file that cannot be read stops the run, its name and the reason in the
        // message.
        if (!given.AddPatternsFrom(HostBytes(file), &error)) return Refuse(HostBytes(file) + ": " + error);
    }
    // Always set, so an absent option leaves the caches rule off.
    given.SetCaches(isSet("exclude-caches"));
    const bool excludesGiven = isSet("exclude") || isSet("exclude-from") || isSet("exclude-caches");

    const QStringList folders = parser.positionalArguments();
    bool exporting = isSet("export");
    // Only a window run keeps the exclusions globally, an --open run included; an export hands
    // `given` to the scan directly through its request.
    if (excludesGiven && !exporting) {
        WindowExcludes() = given;
        windowExcludesGiven = true;
    }
    // Options that only shape a comparison are refused anywhere else, so `volumetra --top 5` fails
    // instead of being ignored.
    for (const char* option : {"top", "all", "apparent-size", "json"}) {
        if (isSet(option) && !isSet("compare")) return Refuse(std::string("--") + option + " goes with --compare");
    }
    // Likewise for options that only shape an export.
    for (const char* option : {"compress", "no-progress", "quiet"}) {
        if (isSet(option) && !exporting) return Refuse(std::string("--") + option + " goes with --export");
    }
    if (isSet("compare")) {
        if (exporting || isSet("open")) return Refuse("--compare takes no --export and no --open");
        // OLD is the value of --compare and NEW the one positional argument: `--compare a b` gives
        // the value "a" and the folders ["b"].
        if (folders.size() != 1) return Refuse("--compare takes two scan files: --compare OLD NEW");
        if (isSet("all") && isSet("top")) return Refuse("--all takes no --top");
        CompareRequest request;
        if (isSet("top")) {
            bool number = false;
            const qulonglong count = value("top").toULongLong(&number);
            if (!number || count > 1000000) return Refuse("--top takes a whole number from 0 to 1000000");
            // Without --top, the request keeps COMPARE_TOP_DEFAULT.
            request.top = static_cast<size_t>(count);
        }
        request.all = isSet("all");
        request.apparentSize = isSet("apparent-size");
        request.json = isSet("json");
        // The comparison's own result is the exit code.
        return RunScanCompare(HostBytes(value("compare")), HostBytes(folders[0]), request, stdout);
    }
    if (isSet("open")) {
        // --open runs the window, so a folder or an export alongside it is refused.
        if (exporting || !folders.isEmpty()) return Refuse("--open takes no folder and no --export");
        // Each file is checked in the order given and added in that order.
        for (const QString& value : values("open")) {
            std::string file = HostBytes(value);
            // A scan piped in is kept in a private file, so that it can be
            // read again like any other.
            std::string error;
            if (file == "-" && !SpoolStandardInput(&file, &error)) return Refuse(error);
            // Whether it is a scan file is told in the window; what cannot
            // be read at all is told here.
            if (access(file.c_str(), R_OK) != 0) return Refuse(file + ": " + std::strerror(errno));
            // Only files that passed the readability check are handed back.
            if (scanFiles) scanFiles->push_back(file);
        }
        return COMMAND_LINE_RUN;
    }
    // No folder and no export: the window opens in its usual place.
    if (folders.isEmpty() && !exporting) return COMMAND_LINE_RUN;
    // Exactly one folder is allowed, whether to export or to open.
    if (folders.size() > 1) return Refuse(exporting ? "only one folder can be exported" : "only one folder can be opened");

    HostDevice host;
    // An export without a folder scans the device root.
    const std::string folder = folders.isEmpty() ? host.RootFolder() : HostBytes(folders[0]);
    std::vector<std::u16string> components;
    int error = 0;
    // The folder must lie inside the device root or on a storage card; on success components name
    // the place below its drive.
    HostPlaceStatus status = HostFolderPlace(host.RootFolder(), host.StorageCards(), folder, &components, &error);
    if (status != HOST_PLACE_OK) return Refuse(folder + ": " + FolderProblem(status, error, host.RootFolder()));
    if (exporting) {
        ScanExportRequest request;
        request.fileName = HostBytes(value("export"));
        const std::string suffix = ".zst";
        // "scan.zst" is compressed by its name alone; a name that is only ".zst" is not, since it
        // must be longer than the suffix.
        request.compressed = isSet("compress") || (request.fileName.size() > suffix.size() &&
                                                   request.fileName.compare(request.fileName.size() - suffix.size(),
                                                                            suffix.size(), suffix) == 0);
        // -q and -0 both turn the progress line off.
        request.progress = !isSet("no-progress") && !isSet("quiet");
        // A pointer to the local set; it stays valid because RunScanExport returns before `given`
        // goes out of scope.
        request.excludes = &given;
        return RunScanExport(request, folder, components);
    }
    *startPlace = PathListFromNames(components);
    // A null list can only mean an allocation failed, so it is reported as ENOMEM.
    if (!*startPlace) return Refuse(folder + ": " + std::strerror(ENOMEM));
    return COMMAND_LINE_RUN;
}
