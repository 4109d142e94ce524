// Problems of a command run without a window, told on standard error.
#pragma once

#include <string>

// Writes "volumetra: MESSAGE" and a newline on standard error, the message
// made safe for a terminal (names in it may hold any byte), and returns code.
int ReportCommandProblem(const std::string& message, int code);
