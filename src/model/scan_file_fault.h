// Why a file could not be read as a scan file: what went wrong, where, and
// the value or limit that tells it.
#pragma once

#include <cstdint>
#include <string>

// Why a file could not be read as a scan file, told apart so that the window
// says it in its own words with the numbers filled in; *error of the reader
// says the same in English, as the command line writes it.
enum ScanFileFaultKind : int {
    SCANFILE_FAULT_NONE = 0,
    SCANFILE_FAULT_OPEN,        // the file could not be opened: systemError
    SCANFILE_FAULT_READ,        // reading it failed: systemError
    SCANFILE_FAULT_CUT,         // its compressed data end in the middle of a frame
    SCANFILE_FAULT_DAMAGED,     // its compressed data are damaged: damage, the decompressor's word
    SCANFILE_FAULT_LONG_TEXT,   // a text longer than number bytes
    SCANFILE_FAULT_SYNTAX,      // no JSON: rule is RapidJSON's ParseErrorCode
    SCANFILE_FAULT_CONTENT,     // JSON against a rule of the format: rule is a ScanFileRule
    SCANFILE_FAULT_ENDS_EARLY,  // the file ends before its last list
    SCANFILE_FAULT_NO_MEMORY,
    SCANFILE_FAULT_TOO_LARGE,   // more than the number MB the machine has free
};

// The rules of the format a file may break; subject is the field named,
// value what was met, number the limit.
enum ScanFileRule : int {
    SCANFILE_RULE_BOOLEAN_FIELD = 1,  // subject must be a number or text, not true or false
    SCANFILE_RULE_TEXT_FIELD,         // subject must not be text
    SCANFILE_RULE_NUMBER_FIELD,       // subject must not be a number
    SCANFILE_RULE_FIELD_VALUE,        // subject (a metadata field where empty) must not be value
    SCANFILE_RULE_UNEXPECTED,         // value where expected belongs
    SCANFILE_RULE_TOO_DEEP,           // folders nested deeper than number levels
    SCANFILE_RULE_FOLDER_WITHOUT_INFO,
    SCANFILE_RULE_ENDS_BEFORE_ROOT,
    SCANFILE_RULE_MAJOR_VERSION,
    SCANFILE_RULE_MINOR_VERSION,
    SCANFILE_RULE_TIMESTAMP_NUMBER,
    SCANFILE_RULE_TIMESTAMP_WHOLE,
    SCANFILE_RULE_PROGRAM_TEXT,
    SCANFILE_RULE_MTIME_WHOLE,
    SCANFILE_RULE_NUMBER_RANGE,       // subject must be a whole number from 0 to number
    SCANFILE_RULE_NLINK_RANGE,        // nlink past number
    SCANFILE_RULE_NO_NAME,
    SCANFILE_RULE_ROOT_PATH_LENGTH,   // the root's path empty or longer than number bytes
    SCANFILE_RULE_NAME_LENGTH,        // a name empty or longer than number bytes
    SCANFILE_RULE_NAME_SLASH,
    SCANFILE_RULE_ROOT_NOT_FOLDER,
    SCANFILE_RULES,
};

// What kind of value a rule met, and what belongs where it was met.
enum ScanFileValue : int {
    SCANFILE_VALUE_NULL = 0,
    SCANFILE_VALUE_BOOLEAN,
    SCANFILE_VALUE_TEXT,
    SCANFILE_VALUE_NUMBER,
    SCANFILE_VALUE_OBJECT,
    SCANFILE_VALUE_LIST,
    SCANFILE_VALUE_LIST_END,
    SCANFILE_VALUES,
};
enum ScanFileExpected : int {
    SCANFILE_EXPECTED_START = 0,
    SCANFILE_EXPECTED_MAJOR,
    SCANFILE_EXPECTED_MINOR,
    SCANFILE_EXPECTED_METADATA,
    SCANFILE_EXPECTED_ROOT,
    SCANFILE_EXPECTED_FOLDER_INFO,
    SCANFILE_EXPECTED_ENTRY,
    SCANFILE_EXPECTED_VALUE,
    SCANFILE_EXPECTED_PLACES,
};

struct ScanFileFault {
    int kind = SCANFILE_FAULT_NONE;
    int rule = 0;          // the ScanFileRule, or RapidJSON's code of a syntax fault
    int value = 0;         // the ScanFileValue met
    int expected = 0;      // the ScanFileExpected where it was met
    std::string subject;   // the field a rule names, as the file spells it
    uint64_t number = 0;   // the limit a rule or a long text names
    int systemError = 0;   // errno of an open or a read that failed
    uint64_t line = 0;     // where reading stopped; 0 where it never started
    uint64_t column = 0;
    std::string damage;    // the decompressor's word for the damage
};
