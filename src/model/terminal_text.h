// Names and paths as they may be written to a terminal or a log.
#pragma once

#include <string>

// bytes on one line, safe for a terminal: every byte a terminal could take
// as a control (C0, DEL, the C1 range 0x80-0x9F whether raw or encoded as
// U+0080-U+009F) and every byte that is not part of valid UTF-8 is written
// as a three-digit octal C escape ("\033"), the backslash as "\\", newline
// and tab as "\n" and "\t". Three octal digits are always written, so the
// form reads back the same in C, printf(1) and Python whatever follows it,
// and the original bytes can be told from the text exactly. Valid UTF-8
// outside the control ranges passes unchanged.
std::string TerminalText(const std::string& bytes);
