// The program's options, written once: the command line is parsed from this
// table, and --help and the manual page are made from it.
#pragma once

#include <cstddef>

struct CommandOption {
    const char* shortName;  // one character ("o"), or nullptr
    const char* longName;   // "export": the name the parser knows it by
    const char* valueName;  // "file" for an option that takes a value, nullptr for a switch
    const char* help;       // what it does, one paragraph
};

extern const CommandOption COMMAND_OPTIONS[];
extern const size_t COMMAND_OPTION_COUNT;

// The forms of the command, one a line, as a synopsis shows them.
extern const char* const COMMAND_FORMS[];
extern const size_t COMMAND_FORM_COUNT;

// What the program is, one sentence.
extern const char COMMAND_SUMMARY[];
// The positional argument's help.
extern const char COMMAND_FOLDER_HELP[];
