/*
 * Turns arbitrary bytes into one printable line in a single pass: printable ASCII passes with the
 * backslash doubled, newline and tab become two-character escapes, valid UTF-8 outside the C1
 * range is copied whole, and any other byte becomes an octal escape.
 */
#include "model/terminal_text.h"

namespace {

// Top two bits, middle three and low three give one digit each, so 0x1B becomes \033.
void AppendOctal(std::string* text, unsigned char byte) {
    text->push_back('\\');
    text->push_back(static_cast<char>('0' + (byte >> 6)));
    text->push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
    text->push_back(static_cast<char>('0' + (byte & 7)));
}

// The length of the valid UTF-8 sequence that starts at bytes[at], 0 when
// none does (overlong forms, surrogates and values past U+10FFFF are not).
size_t Utf8Length(const std::string& bytes, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    // Only the second byte's bounds depend on the lead; later continuation bytes always take
    // 80-BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off at the end yields 0
    // instead of reading past it.
    if (at + length > bytes.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string TerminalText(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const unsigned char byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '\\') text.push_back('\\');
            text.push_back(static_cast<char>(byte));
            ++at;
            continue;
        }
        if (byte == '\n' || byte == '\t') {
            text += byte == '\n' ? "\\n" : "\\t";
            ++at;
            continue;
        }
        const size_t length = byte >= 0x80 ? Utf8Length(bytes, at) : 0;
        // U+0080-U+009F are the C1 controls, encoded C2 80 to C2 9F.
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(bytes[at + 1]) < 0xA0;
        // Only the lead byte is escaped before moving on, so each continuation byte of a bad
        // sequence is escaped in turn.
        if (length == 0 || c1) {
            AppendOctal(&text, byte);
            ++at;
            continue;
        }
        text.append(bytes, at, length);
        at += length;
    }
    return text;
}
