/*
 * Gives every headless command one way to report a problem: a single prefixed line on standard
 * error, with the exit code handed back so the caller can return it in the same statement.
 */
#include "shell/command_report.h"

#include <cstdio>

#include "model/terminal_text.h"

int ReportCommandProblem(const std::string& message, int code) {
    const std::string line = "volumetra: " + TerminalText(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return code;
}
