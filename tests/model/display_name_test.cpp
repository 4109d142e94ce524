// The one text of a name: one line whatever it holds, and names that differ
// look different, undecodable bytes included.
#include "model/display_name.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform_kind.h"

namespace {

TEST(DisplayName, OneLineAndDifferentNamesLookDifferent) {
    struct Case {
        std::u16string name;
        std::u16string text;
    };
    const Case cases[] = {
        {u"plain.txt", u"plain.txt"},
        {u"line\nbreak", u"line\u21B5break"},
        {u"tab\there", u"tab\u2409here"},
        {u"back\xDC5Cslash", u"back\\slash"},
        {u"bad\xDCFF", u"bad\uFFFDFF"},
        {u"bad\xDCFE", u"bad\uFFFDFE"},
        {u"lone\xD800half", u"lone\uFFFDhalf"},
        {u"pair\U0001F600", u"pair\U0001F600"},
        {u"\\Windows\\a\xDC80", u"\\Windows\\a\uFFFD80"},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayName(c.name.c_str()).toStdU16String(), c.text);
    EXPECT_NE(DisplayName(u"bad\xDCFF"), DisplayName(u"bad\xDCFE"));
    EXPECT_TRUE(DisplayName(nullptr).isEmpty());
}

// Paths and drive names as each platform writes them: a desktop as Linux
// does, "/" for the store and mount paths for the cards; a handheld and a
// Palm-size device as the program's own paths.
TEST(DisplayPath, LinuxOnTheDesktopTheProgramsOwnElsewhere) {
    struct Case {
        std::u16string path;
        std::u16string desktop;
        std::u16string device;
    };
    const Case cases[] = {
        {u"\\", u"/", u"\\"},
        {u"\\Pictures\\", u"/Pictures/", u"\\Pictures\\"},
        {u"\\data\\a.bin", u"/data/a.bin", u"\\data\\a.bin"},
        {u"home", u"/home", u"home"},
        {u"boot/efi\\EFI\\", u"/boot/efi/EFI/", u"boot/efi\\EFI\\"},
        // A name's own "\" byte is never a separator; a line break stays one line.
        {u"\\back\xDC5Cslash\\x\ny", u"/back\\slash/x\u21B5y", u"\\back\\slash\\x\u21B5y"},
        // A scan file's drive is named by the absolute path it scanned.
        {u"/srv\\www\\", u"/srv/www/", u"/srv\\www\\"},
        {u"/\\etc\\", u"/etc/", u"/\\etc\\"},
        {u"", u"", u""},
    };
    const PlatformKind was = platformKind;
    for (PlatformKind platform : {PLATFORM_OTHER, PLATFORM_HANDHELD, PLATFORM_PALMSIZE}) {
        platformKind = platform;
        for (const Case& c : cases) {
            const std::u16string& wanted = platform == PLATFORM_OTHER ? c.desktop : c.device;
            EXPECT_EQ(DisplayPath(c.path.c_str()).toStdU16String(), wanted) << platform;
        }
        // A drive's row and node read as its path, any other entry as its name.
        ItemNode card{};
        card.name = u"home";
        card.flags = ITEM_DRIVE;
        ItemNode folder{};
        folder.name = u"home";
        folder.flags = ITEM_FOLDER;
        EXPECT_EQ(ItemDisplayName(&card), platform == PLATFORM_OTHER ? "/home" : "home");
        EXPECT_EQ(ItemDisplayName(&folder), "home");
    }
    platformKind = was;
}

}  // namespace
