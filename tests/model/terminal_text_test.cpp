#include "model/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TerminalCase {
    std::string bytes;
    std::string text;
};

TEST(TerminalText, EscapesEveryControlAndInvalidByteUnambiguously) {
    const TerminalCase cases[] = {
        {"plain/name.txt", "plain/name.txt"},
        {"back\\slash", "back\\\\slash"},
        {"line\nbreak\ttab", "line\\nbreak\\ttab"},
        // A title-setting sequence: no escape byte reaches the terminal, and
        // the hex digit after it cannot be read as part of the escape.
        {"\x1b]0;PWNED\x07", "\\033]0;PWNED\\007"},
        {std::string("\x1b") + "b", "\\033b"},
        {std::string("nul\0x", 5), "nul\\000x"},
        {"del\x7f", "del\\177"},
        // Valid UTF-8 passes; the C1 controls do not, raw or encoded.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"csi\xc2\x9b" "31m", "csi\\302\\23331m"},
        {"raw\x9b", "raw\\233"},
        // Not UTF-8: a lone continuation, a cut sequence, an overlong form,
        // a surrogate, a value past U+10FFFF.
        {"\x80", "\\200"},
        {"cut\xe2\x82", "cut\\342\\202"},
        {"\xc0\xaf", "\\300\\257"},
        {"\xed\xa0\x80", "\\355\\240\\200"},
        {"\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
    };
    for (const TerminalCase& entry : cases) EXPECT_EQ(TerminalText(entry.bytes), entry.text) << entry.text;
}

TEST(TerminalText, NoControlByteEverPassesWhateverTheInput) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    for (size_t shift = 0; shift < 4; ++shift) {
        const std::string text = TerminalText(all.substr(shift) + all.substr(0, shift));
        for (char c : text) {
            const unsigned char byte = static_cast<unsigned char>(c);
            EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << int(byte);
        }
    }
}

}  // namespace
