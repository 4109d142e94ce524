// The type cache: keys by extension, by path for ".EXE" and ".LNK", one for
// all folders; the entry blocks and the shared texts; unnamed types asked
// again; and the desktop's answers by name alone, with theme icons or the
// program's own images.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/item_tree.h"
#include "model/path_list.h"
#include "model/text.h"
#include "platform/platform_kind.h"
#include "support/icon_picture.h"
#include "support/item_fixture.h"
#include "support/scanned_drive.h"
#include "views/image_list.h"
#include "views/type_cache.h"

namespace {

// Runs TypeKeyOf into a buffer of capacity plus one units filled with '#' rather than zeros, so
// the string read back ends only where TypeKeyOf wrote its own terminator.
std::u16string KeyOf(const std::u16string& name, int capacity = TYPE_KEY_CHARS) {
    std::vector<char16_t> buffer(static_cast<size_t>(capacity) + 1, u'#');
    TypeKeyOf(name.c_str(), buffer.data(), capacity);
    return std::u16string(buffer.data());
}

TEST(TypeKey, ExtensionUpperCasedOrWholeName) {
    // The key is everything from the last dot on, with a to z upper-cased, or the whole name
    // upper-cased when there is no dot. So "archive.tar.gz" gives ".GZ", a leading dot still
    // starts an extension (".profile"), and "name.", "." and ".." all end in the same key ".".
    // Backslashes and newlines are ordinary characters.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"report.txt", u".TXT"},
        {u"archive.tar.gz", u".GZ"},
        {u".profile", u".PROFILE"},
        {u"README", u"README"},
        {u"readme", u"README"},
        {u"README.md", u".MD"},
        {u"name.", u"."},
        {u"..", u"."},
        {u".", u"."},
        {u"", u""},
        {u"a\\b.Ext", u".EXT"},
        {u"line\nbreak.txt", u".TXT"},
        // Only a to z change case.
        {u"caf\u00e9.\u00e9t\u00e9", u".\u00e9T\u00e9"},
        // An undecodable host byte stays as its lone surrogate.
        {u"x.d\xdc80t", u".D\xdc80T"},
        {u"\xdc80", u"\xdc80"},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(KeyOf(name), key);
}

// On a desktop the text is the extension without its dot, upper-cased, followed by " file". It is
// a plain "file" when there is no extension, when the only dot leads the name (".bashrc", even
// though its key is ".BASHRC") or when the extension is empty ("tail."). A palm-size device gets
// an empty string.
TEST(UnknownType, ReadsAsItsUpperCasedExtensionOrPlainFileOnADesktopOnly) {
    const struct {
        const char16_t* name;
        const char* text;
    } cases[] = {
        {u"disk.bin", "BIN file"}, {u"Archive.Tar.Zst", "ZST file"}, {u"core", "file"},
        {u".bashrc", "file"},      {u"tail.", "file"},               {u"x.\xdc81y", "\uFFFD81Y file"},
    };
    // platformKind is global and other tests read it; no check here stops the function, so the
    // restore at the end always runs.
    const PlatformKind was = platformKind;
    platformKind = PLATFORM_OTHER;
    for (const auto& c : cases) EXPECT_EQ(UnknownTypeText(c.name), QString::fromUtf8(c.text)) << c.text;
    platformKind = PLATFORM_PALMSIZE;
    EXPECT_EQ(UnknownTypeText(u"disk.bin"), QString());
    platformKind = was;
}

// A key keeps at most capacity minus one units, leaving room for the terminator. With the default
// capacity that is 79 units, the dot included. Capacity 3 keeps ".T" and capacity 1 keeps only the
// terminator.
TEST(TypeKey, CutToTheBufferLessOne) {
    std::u16string longExtension = u"file." + std::u16string(100, u'q');
    std::u16string key = KeyOf(longExtension);
    ASSERT_EQ(key.size(), 79u);
    EXPECT_EQ(key, u"." + std::u16string(78, u'Q'));
    EXPECT_EQ(KeyOf(u"report.txt", 3), u".T");
    EXPECT_EQ(KeyOf(u"report.txt", 1), u"");
    // 255 characters without a dot: the whole name, cut to 79.
    EXPECT_EQ(KeyOf(std::u16string(255, u'z')), std::u16string(79, u'Z'));
}

// A worked sum for ".TXT": 46 + 84 + 88 + 84 = 302, and 302 mod 64 = 46.
TEST(TypeKey, HashIsTheSumOfCodeUnitsModulo64) {
    EXPECT_EQ(HashTypeKey(u".TXT"), 46);
    EXPECT_EQ(HashTypeKey(u""), 0);
    // 92 mod 64 = 28.
    EXPECT_EQ(HashTypeKey(u"\\"), 92 % 64);
    // Code units count as unsigned 16-bit values.
    EXPECT_EQ(HashTypeKey(u"\xffff\x0001"), 0);
    EXPECT_EQ(HashTypeKey(u"\xdc80"), 0xdc80 % 64);
    std::u16string path(4095, u'\xffff');
    // 4095 × 65535 = 268365825 still fits in 32 bits, and 63 × 63 mod 64 = 1, so the bucket is 1.
    EXPECT_EQ(HashTypeKey(path.c_str()), static_cast<int>((4095u * 0xffffu) % 64));
}

// A stand-in desktop: the type text by extension, counted per asked name, and
// an icon of its own for every answer so entries can be told apart.
struct FakeDesktop {
    // Folders are looked up under the key "\\", as FakeAnswer builds it.
    std::map<std::u16string, QString> texts;  // by TypeKeyOf key; missing: unnamed
    // Each call appends the item's name, so tests count how often the cache asked and for which
    // file first.
    std::vector<std::u16string> asked;
    // Each answer fills its icon's red channel with this running count, so no two answers share a
    // picture.
    int icons = 0;
};
// FakeAnswer gets only the item, so it reaches the table of texts through this pointer. SetUp sets
// it and TearDown clears it.
FakeDesktop* fake = nullptr;

// A stand-in type database stamp.
qint64 fakeStamp = 1;
// Tests change fakeStamp between lookups to play a type database that changed, or one still being
// written (TYPE_STAMP_UNSETTLED).
qint64 FakeStamp() { return fakeStamp; }

// Answers as the desktop would: it records the name, keys the text the way the cache does (files
// by TypeKeyOf, folders by "\\") and gives a new icon each time. A key missing from texts returns
// an empty text, which the cache treats as an unnamed type.
DesktopFileType FakeAnswer(const ItemNode* item) {
    fake->asked.emplace_back(item->name);
    char16_t key[TYPE_KEY_CHARS];
    TypeKeyOf(item->name, key, TYPE_KEY_CHARS);
    std::u16string kind = (item->flags & ITEM_FOLDER) ? u"\\" : std::u16string(key);
    QPixmap icon(16, 16);
    icon.fill(QColor::fromRgb(++fake->icons, 0, 0));
    auto found = fake->texts.find(kind);
    return {found == fake->texts.end() ? QString() : found->second, QIcon(icon)};
}

class TypeCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A desktop's type texts; a test of the running program may have
        // left another platform behind.
        platformWas = platformKind;
        // UnknownTypeText gives text only on a desktop platform. The tests expect "XYZ file" and
        // similar texts, so the platform is forced to PLATFORM_OTHER here.
        platformKind = PLATFORM_OTHER;
        // The program's own images fill the first SMALL_IMAGE_COUNT slots, so a desktop icon added
        // by the cache gets index SMALL_IMAGE_COUNT onward.
        ASSERT_TRUE(CreateSmallImageList());
        desktop.texts = {{u".TXT", "Text document"},
                         {u".EXE", "Program"},
                         {u".LNK", "Shortcut"},
                         {u"README", "Read-me file"},
                         {u".MD", "Markdown document"},
                         {u"\\", "Folder"}};
        fake = &desktop;
        fileTypeSource = FakeAnswer;
        typeDatabaseStamp = FakeStamp;
        // With no delay between stamp checks, each fakeStamp change a test makes is seen at its
        // next lookup.
        typeStampCheckMs = 0;
        fakeStamp = 1;
    }
    void TearDown() override {
        // The cache is emptied before the image list goes and before the real source comes back,
        // so no entry or icon index carries over into the next test.
        ClearTypeCache();
        DestroySmallImageList();
        fileTypeSource = AskDesktopFileType;
        typeDatabaseStamp = TypeDatabaseStamp;
        typeStampCheckMs = 5000;
        fake = nullptr;
        platformKind = platformWas;
    }

    PlatformKind platformWas = PLATFORM_OTHER;

    // Counts entries across every bucket chain; a replaced or duplicated entry would show up in
    // this count.
    static int EntryCount() {
        int count = 0;
        for (TypeCacheEntry* bucket : typeCacheBuckets)
            for (TypeCacheEntry* entry = bucket; entry; entry = entry->next) ++count;
        return count;
    }

    FakeDesktop desktop;
};

TEST_F(TypeCacheTest, FilesOfOneExtensionShareOneEntryAskedOnce) {
    ItemNode files[4] = {};
    const char16_t* names[4] = {u"a.txt", u"B.TXT", u"README", u"readme"};
    for (int i = 0; i < 4; ++i) files[i].name = names[i];
    TypeCacheEntry* text = LookupFileType(&files[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(LookupFileType(&files[1]), text);
    EXPECT_EQ(std::u16string(text->key), u".TXT");
    EXPECT_EQ(QString::fromUtf16(text->typeName), "Text document");
    // The first desktop icon lands right after the program's own images.
    EXPECT_EQ(text->iconIndex, SMALL_IMAGE_COUNT);
    // ".TXT" hashes to 46, so its entry heads bucket 46.
    EXPECT_EQ(typeCacheBuckets[46], text);
    TypeCacheEntry* readme = LookupFileType(&files[2]);
    EXPECT_EQ(LookupFileType(&files[3]), readme);
    EXPECT_EQ(std::u16string(readme->key), u"README");
    // One question per kind, made with the name of the first file of that kind.
    EXPECT_EQ(desktop.asked, (std::vector<std::u16string>{u"a.txt", u"README"}));
    EXPECT_EQ(smallImageList.size(), size_t(SMALL_IMAGE_COUNT + 2));

    // The block: the four fields, the key, then the type text.
    auto* keyText = reinterpret_cast<const char16_t*>(text + 1);
    EXPECT_EQ(text->key, keyText);
    EXPECT_EQ(text->typeName, keyText + 5);

    ItemNode markdown{};
    markdown.name = u"README.md";
    TypeCacheEntry* md = LookupFileType(&markdown);
    // A dot turns the name into an extension key, so "README.md" is not the README kind.
    EXPECT_NE(md, readme);
    EXPECT_EQ(std::u16string(md->key), u".MD");
}

TEST_F(TypeCacheTest, EachProgramAndShortcutIsAKindOfItsOwnWithOneSharedText) {
    DeviceScope scope;
    scope.device.AddFile(u"\\setup.exe", 10);
    scope.device.AddFile(u"\\Games\\game.EXE", 20);
    scope.device.AddFile(u"\\Games\\other.exe", 30);
    scope.device.AddFile(u"\\Games\\Play.lnk", 1);
    scope.device.AddFile(u"\\Games\\Work.LNK", 1);
    ItemNode* root = CreateRootItem();
    ItemNode* store = &root->children[root->childCount - 1];
    ScanDriveForTest(store);
    ItemNode* games = FindEntry(store, {u"Games"});

    TypeCacheEntry* setup = LookupFileType(FindEntry(store, {u"setup.exe"}));
    TypeCacheEntry* game = LookupFileType(FindEntry(games, {u"game.EXE"}));
    TypeCacheEntry* other = LookupFileType(FindEntry(games, {u"other.exe"}));
    ASSERT_TRUE(setup && game && other);
    // Programs and shortcuts are keyed by their full path, so each file is its own kind with its
    // own icon.
    EXPECT_EQ(std::u16string(setup->key), u"\\setup.exe");
    EXPECT_EQ(std::u16string(game->key), u"\\Games\\game.EXE");
    EXPECT_NE(setup, game);
    EXPECT_NE(game, other);
    // Icons of their own, one type text: the first one's, borrowed by the rest.
    EXPECT_NE(setup->iconIndex, game->iconIndex);
    EXPECT_NE(game->iconIndex, other->iconIndex);
    // The first program's text becomes the shared one; later programs point their typeName at it
    // instead of copying it.
    EXPECT_EQ(sharedExeTypeName, setup->typeName);
    EXPECT_EQ(game->typeName, sharedExeTypeName);
    EXPECT_EQ(other->typeName, sharedExeTypeName);
    EXPECT_EQ(QString::fromUtf16(sharedExeTypeName), "Program");
    // The first one holds the text right after its key.
    EXPECT_EQ(setup->typeName, setup->key + 11);

    TypeCacheEntry* play = LookupFileType(FindEntry(games, {u"Play.lnk"}));
    TypeCacheEntry* work = LookupFileType(FindEntry(games, {u"Work.LNK"}));
    ASSERT_TRUE(play && work);
    EXPECT_NE(play, work);
    EXPECT_EQ(work->typeName, sharedLnkTypeName);
    EXPECT_EQ(play->typeName, sharedLnkTypeName);
    EXPECT_EQ(QString::fromUtf16(sharedLnkTypeName), "Shortcut");
    // Found again by path, never asked twice.
    EXPECT_EQ(LookupFileType(FindEntry(games, {u"game.EXE"})), game);
    // Three programs and two shortcuts are asked once each; the repeated lookup of game.EXE came
    // from the cache.
    EXPECT_EQ(desktop.asked.size(), 5u);
    EXPECT_EQ(EntryCount(), 5);

    // The shared texts live in entry blocks, so clearing the cache must also reset both pointers.
    ClearTypeCache();
    EXPECT_EQ(sharedExeTypeName, nullptr);
    EXPECT_EQ(sharedLnkTypeName, nullptr);
    EXPECT_EQ(EntryCount(), 0);
}

TEST_F(TypeCacheTest, AllFoldersShareOneTypeOnEveryDrive) {
    DeviceScope scope;
    scope.device.AddFolder(u"\\Windows");
    scope.device.AddCard(u"Storage Card", 1000, 500);
    scope.device.AddFolder(u"Storage Card\\Photos");
    scope.device.AddDatabase(u"Contacts", 100);
    ItemNode* root = CreateRootItem();
    ItemNode* card = DriveAt(root, 0);
    ItemNode* store = DriveAt(root, 1);
    ScanDriveForTest(store);
    ScanDriveForTest(card);
    // Folders from both drives and the database folder are all asked under the one key "\\".
    const ItemNode* folders[] = {FindEntry(store, {u"Windows"}), FindEntry(card, {u"Photos"}),
                                 FindEntry(store, {databaseFolderName})};
    TypeCacheEntry* first = LookupFileType(folders[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first->key), u"\\");
    for (const ItemNode* folder : folders) {
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(LookupFileType(folder), first);
    }
    EXPECT_EQ(QString::fromUtf16(first->typeName), "Folder");
    EXPECT_EQ(desktop.asked.size(), 1u);
}

TEST_F(TypeCacheTest, KeysOfOddNamesAndTheirBuckets) {
    ItemNode files[5] = {};
    std::u16string longName = u"x." + std::u16string(120, u'k');
    std::u16string longer = u"y." + std::u16string(200, u'k');
    // The last name holds a lone surrogate and a newline before its dot; only ".t\\t" after the
    // last dot makes the key.
    const std::u16string names[5] = {u"tail.", u"other..", longName, longer, u"bad\xdc81\n.t\\t"};
    for (int i = 0; i < 5; ++i) files[i].name = names[i].c_str();
    TypeCacheEntry* dot = LookupFileType(&files[0]);
    EXPECT_EQ(LookupFileType(&files[1]), dot);
    EXPECT_EQ(std::u16string(dot->key), u".");
    TypeCacheEntry* cut = LookupFileType(&files[2]);
    EXPECT_EQ(TextLength(cut->key), 79u);
    // Both extensions agree in their first 79 characters: one kind.
    EXPECT_EQ(LookupFileType(&files[3]), cut);
    TypeCacheEntry* odd = LookupFileType(&files[4]);
    EXPECT_EQ(std::u16string(odd->key), u".T\\T");
    // Unnamed: the desktop's text of a file of unknown kind, never none.
    const QString texts[3] = {"file", QString(78, u'K') + " file", "T\\T file"};
    int i = 0;
    for (TypeCacheEntry* entry : {dot, cut, odd}) {
        bool found = false;
        // Checks each entry sits in the chain its key hashes to, which matters for the cut key
        // because its hash is taken over the cut text.
        for (TypeCacheEntry* at = typeCacheBuckets[HashTypeKey(entry->key)]; at; at = at->next) found |= at == entry;
        EXPECT_TRUE(found);
        ASSERT_NE(entry->typeName, nullptr);
        EXPECT_EQ(QString::fromUtf16(entry->typeName), texts[i++]);
    }
    EXPECT_EQ(EntryCount(), 3);
}

TEST_F(TypeCacheTest, UnnamedTypeKeepsItsIconAndIsAskedAgainLater) {
    ItemNode file{};
    file.name = u"notes.xyz";
    TypeCacheEntry* unnamed = LookupFileType(&file);
    ASSERT_NE(unnamed, nullptr);
    const char16_t* emptyText = unnamed->typeName;
    // The desktop gave no text, but the entry holds the unknown-type text rather than an empty
    // one.
    EXPECT_EQ(QString::fromUtf16(emptyText), "XYZ file");
    int firstIcon = unnamed->iconIndex;
    EXPECT_EQ(firstIcon, SMALL_IMAGE_COUNT);

    // The type database is as it was: the same entry, the desktop not asked.
    EXPECT_EQ(LookupFileType(&file), unnamed);
    EXPECT_EQ(desktop.asked.size(), 1u);

    // It changed, but Qt may not have read it yet: not now.
    fakeStamp = TYPE_STAMP_UNSETTLED;
    EXPECT_EQ(LookupFileType(&file), unnamed);
    EXPECT_EQ(desktop.asked.size(), 1u);

    // Settled, and still unnamed: asked once, the same entry, no new icon.
    fakeStamp = 2;
    // A settled stamp seen for the first time leads to one question; the second lookup sees the
    // same stamp and asks nothing.
    EXPECT_EQ(LookupFileType(&file), unnamed);
    EXPECT_EQ(LookupFileType(&file), unnamed);
    EXPECT_EQ(desktop.asked.size(), 2u);
    // The still-unnamed answer's new icon is not added, so the list keeps one desktop icon.
    EXPECT_EQ(smallImageList.size(), size_t(SMALL_IMAGE_COUNT + 1));

    // The desktop learnt the type: a named entry takes the place of the old
    // one, whose empty text stays readable for the rows that borrow it.
    desktop.texts[u".XYZ"] = "Sketch";
    fakeStamp = 3;
    TypeCacheEntry* named = LookupFileType(&file);
    ASSERT_NE(named, unnamed);
    EXPECT_EQ(QString::fromUtf16(named->typeName), "Sketch");
    EXPECT_EQ(std::u16string(named->key), u".XYZ");
    // The old entry's text is still readable after its replacement, because list rows may still
    // point at it.
    EXPECT_EQ(QString::fromUtf16(emptyText), "XYZ file");
    EXPECT_EQ(EntryCount(), 1);
    EXPECT_EQ(named->iconIndex, SMALL_IMAGE_COUNT + 1);
    // A named entry is not asked again on a new stamp; only unnamed ones are.
    fakeStamp = 4;
    EXPECT_EQ(LookupFileType(&file), named);
    EXPECT_EQ(desktop.asked.size(), 3u);
}

TEST(TypeDatabaseStamp, ChangesWithTheDatabaseFilesAndWaitsForThemToSettle) {
    QTemporaryDir folder;
    QStringList files;
    for (const char* name : {"user.cache", "system.cache"}) {
        files << QDir(folder.path()).filePath(QLatin1String(name));
        QFile file(files.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // A fixed instant, so the times set on the files and the "now" passed in can be compared
    // exactly.
    const QDateTime day = QDateTime::fromSecsSinceEpoch(1700000000);
    auto touch = [&](int index, const QDateTime& when) {
        QFile file(files[index]);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    };
    touch(0, day);
    touch(1, day);
    // One hour after the files were written, long enough that they count as settled.
    const qint64 later = day.toMSecsSinceEpoch() + 3600000;
    qint64 first = TypeDatabaseStampOf(files, later);
    EXPECT_NE(first, TYPE_STAMP_UNSETTLED);
    EXPECT_EQ(TypeDatabaseStampOf(files, later), first);
    // The stamp depends on which files are listed, not only on their times.
    EXPECT_NE(TypeDatabaseStampOf(files.mid(0, 1), later), first);
    touch(1, day.addSecs(60));
    qint64 second = TypeDatabaseStampOf(files, later);
    EXPECT_NE(second, first);
    EXPECT_NE(second, TYPE_STAMP_UNSETTLED);
    // Changed a moment ago: not settled yet.
    EXPECT_EQ(TypeDatabaseStampOf(files, day.addSecs(62).toMSecsSinceEpoch()), TYPE_STAMP_UNSETTLED);
    // With no files the stamp is 0, which is distinct from TYPE_STAMP_UNSETTLED.
    EXPECT_EQ(TypeDatabaseStampOf({}, later), 0);
    // This machine's database, whatever it holds, gives a stamp.
    qint64 machine = TypeDatabaseStamp();
    EXPECT_TRUE(machine == TYPE_STAMP_UNSETTLED || machine >= 0);
}

TEST_F(TypeCacheTest, UnnamedFirstProgramDoesNotBlankTheOthers) {
    desktop.texts.erase(u".EXE");
    DeviceScope scope;
    scope.device.AddFile(u"\\a.exe", 1);
    scope.device.AddFile(u"\\b.exe", 1);
    scope.device.AddFile(u"\\c.exe", 1);
    ItemNode* root = CreateRootItem();
    ItemNode* store = &root->children[root->childCount - 1];
    ScanDriveForTest(store);
    TypeCacheEntry* a = LookupFileType(FindEntry(store, {u"a.exe"}));
    // The first program got no text, so it keeps the unknown-type text and does not become the
    // shared text.
    EXPECT_EQ(QString::fromUtf16(a->typeName), "EXE file");
    EXPECT_EQ(sharedExeTypeName, nullptr);
    desktop.texts[u".EXE"] = "Program";
    TypeCacheEntry* b = LookupFileType(FindEntry(store, {u"b.exe"}));
    TypeCacheEntry* c = LookupFileType(FindEntry(store, {u"c.exe"}));
    EXPECT_EQ(QString::fromUtf16(b->typeName), "Program");
    // The first program that is named supplies the shared text, and later programs borrow it.
    EXPECT_EQ(sharedExeTypeName, b->typeName);
    EXPECT_EQ(c->typeName, b->typeName);
}

// A folder whose icon theme has only the plain-text icon, a red square.
class TestIconTheme {
public:
    // Builds a theme holding one fixed 16-pixel mimetypes folder with a red text-plain icon. It
    // saves Qt's global icon settings, then points search paths, theme and fallback at this folder
    // alone, so only this theme can supply an icon.
    TestIconTheme() {
        QDir root(folder.path());
        root.mkpath(QStringLiteral("voltest/16x16/mimetypes"));
        QFile index(root.filePath(QStringLiteral("voltest/index.theme")));
        index.open(QIODevice::WriteOnly);
        index.write("[Icon Theme]\nName=voltest\nDirectories=16x16/mimetypes\n\n"
                    "[16x16/mimetypes]\nSize=16\nContext=MimeTypes\nType=Fixed\n");
        index.close();
        QPixmap red(16, 16);
        red.fill(Qt::red);
        red.save(root.filePath(QStringLiteral("voltest/16x16/mimetypes/text-plain.png")));
        searchPaths = QIcon::themeSearchPaths();
        fallbackPaths = QIcon::fallbackSearchPaths();
        themeName = QIcon::themeName();
        fallbackTheme = QIcon::fallbackThemeName();
        QIcon::setThemeSearchPaths({folder.path()});
        QIcon::setFallbackSearchPaths({});
        QIcon::setFallbackThemeName(QStringLiteral("voltest"));
        QIcon::setThemeName(QStringLiteral("voltest"));
    }
    // Puts back the saved settings so later tests see the machine's own theme again.
    ~TestIconTheme() {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setFallbackSearchPaths(fallbackPaths);
        QIcon::setFallbackThemeName(fallbackTheme);
        QIcon::setThemeName(themeName);
    }

private:
    QTemporaryDir folder;
    QStringList searchPaths, fallbackPaths;
    QString themeName, fallbackTheme;
};

TEST_F(TypeCacheTest, DesktopNamesByNameAloneWithThemeIconsOrOurOwn) {
    TestIconTheme theme;
    QMimeDatabase mime;
    // A file whose content says PNG but whose name says text: the name wins,
    // and a name without extension stays unnamed whatever the file holds.
    QTemporaryDir folder;
    // The same bytes go into both files.
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    for (const char* name : {"picture.txt", "picture"}) {
        QFile file(QDir(folder.path()).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
    }
    // Qt's database, reading the content, calls the bare file image/png. So an empty answer for
    // "picture" below shows the desktop source goes by the name alone.
    ASSERT_EQ(mime.mimeTypeForFile(QDir(folder.path()).filePath("picture")).name(), "image/png");
    QString previous = QDir::currentPath();
    // The current folder changes so the items' bare names also name the files written here.
    QDir::setCurrent(folder.path());

    ItemNode text{}, bare{}, unknown{}, folderItem{};
    text.name = u"picture.txt";
    bare.name = u"picture";
    unknown.name = u"data.qqzzyy";
    folderItem.name = u"picture.txt";
    folderItem.flags = ITEM_FOLDER;

    // Asked about the kind: a double extension gives the last one's type.
    ItemNode archive{};
    archive.name = u"backup.tar.gz";
    // Only the last extension counts, so ".tar.gz" reads as gzip.
    EXPECT_EQ(AskDesktopFileType(&archive).typeText, mime.mimeTypeForName("application/gzip").comment());
    ItemNode dotted{};
    dotted.name = u"name.";
    EXPECT_EQ(AskDesktopFileType(&dotted).typeText, QString());

    DesktopFileType textType = AskDesktopFileType(&text);
    EXPECT_EQ(textType.typeText, mime.mimeTypeForName("text/plain").comment());
    EXPECT_FALSE(textType.typeText.isEmpty());
    // The red pixel shows the icon came from the test theme.
    EXPECT_EQ(Picture(textType.icon).pixel(8, 8), qRgb(255, 0, 0));
    EXPECT_EQ(AskDesktopFileType(&bare).typeText, QString());
    DesktopFileType unknownType = AskDesktopFileType(&unknown);
    EXPECT_EQ(unknownType.typeText, QString());
    // With no type known, the icon falls back to the program's own file image.
    EXPECT_EQ(Picture(unknownType.icon), Picture(SmallImage(IMAGE_FILE)));
    DesktopFileType folderType = AskDesktopFileType(&folderItem);
    EXPECT_EQ(folderType.typeText, mime.mimeTypeForName("inode/directory").comment());
    EXPECT_FALSE(folderType.typeText.isEmpty());
    // A folder gets the program's folder image and the directory comment, even though its name
    // ends in ".txt".
    EXPECT_EQ(Picture(folderType.icon), Picture(SmallImage(IMAGE_FOLDER)));
    QDir::setCurrent(previous);

    // Through the cache: one entry per kind, the theme's icon in the list.
    fileTypeSource = AskDesktopFileType;
    TypeCacheEntry* entry = LookupFileType(&text);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(QString::fromUtf16(entry->typeName), textType.typeText);
    EXPECT_EQ(Picture(SmallImage(entry->iconIndex)).pixel(8, 8), qRgb(255, 0, 0));
    EXPECT_EQ(ListImageOf(&text), entry->iconIndex);
}

TEST_F(TypeCacheTest, DesktopTakesAnyName) {
    fileTypeSource = AskDesktopFileType;
    std::u16string longest(251, u'n');
    longest += u".txt";
    // Names with lone surrogates, backslashes, newlines, 255 units, dots only, or nothing at all.
    const std::u16string names[] = {u"\xdc80\xdcff.t\xdc41xt", u"back\\slash.txt", u"new\nline.txt",
                                    longest, u".", u"..", u"", u"\xd800", u"a.\xdfff"};
    for (const std::u16string& name : names) {
        ItemNode file{};
        file.name = name.c_str();
        TypeCacheEntry* entry = LookupFileType(&file);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->typeName, nullptr);
        // Each entry has a text and an icon from the desktop part of the list, never a null text.
        EXPECT_GE(entry->iconIndex, SMALL_IMAGE_COUNT);
    }
    ItemNode file{};
    // A newline inside the name does not stop ".txt" from reading as plain text.
    file.name = u"new\nline.txt";
    EXPECT_EQ(QString::fromUtf16(LookupFileType(&file)->typeName),
              QMimeDatabase().mimeTypeForName("text/plain").comment());
}

}  // namespace
