// Reading scan files: RapidJSON's event reader, iterative so no nesting
// reaches the stack, feeds one handler that keeps the entries of the open
// folders in scratch and makes a folder's block when its array ends.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "model/item_tree.h"
#include "model/scan_file.h"
#include "model/zstd_stream.h"
#include "platform/heap_pages.h"
#include "platform/host_names.h"
#include "platform/storage_device.h"

namespace {

constexpr size_t SCANFILE_READ_BUFFER = 256 * 1024;

// The input as RapidJSON reads it: buffered, counting lines and columns for
// messages only when one is needed. The runs of plain characters inside
// texts are copied in bulk (see ScanCopyUnescapedString below), which is
// also where a text longer than SCANFILE_STRING_BYTES_MAX is refused: the
// input ends there, before the reader has gathered it.
struct ScanFileInput {
    typedef char Ch;

    FILE* file;
    std::vector<char> buffer = std::vector<char>(SCANFILE_READ_BUFFER);
    size_t filled = 0;
    size_t at = 0;
    size_t offset = 0;  // bytes taken before buffer[0]
    // The line and column of buffer[counted]: the bytes taken are counted
    // only when the buffer is replaced or a message needs the place, not one
    // by one as they are read.
    size_t line = 1;
    size_t column = 1;
    size_t counted = 0;
    bool stringTooLong = false;
    bool readFailed = false;

    explicit ScanFileInput(FILE* input) : file(input) {}

    // Reads on once the buffer is used up; a stopped input stays at its end.
    bool Fill() {
        if (at < filled) return true;
        if (stringTooLong || readFailed) return false;
        Fold(filled);
        counted = 0;
        offset += filled;
        at = 0;
        filled = std::fread(buffer.data(), 1, buffer.size(), file);
        if (filled == 0 && std::ferror(file)) readFailed = true;
        return filled > 0;
    }
    Ch Peek() { return at < filled || Fill() ? buffer[at] : '\0'; }
    Ch Take() { return at < filled || Fill() ? buffer[at++] : '\0'; }
    size_t Tell() const { return offset + at; }
    // Ends the input here: what follows is never read.
    void Stop() {
        Fold(at);
        counted = 0;
        offset += at;
        filled = at = 0;
    }
    // Counts lines and columns on to buffer[upTo].
    void Fold(size_t upTo) {
        const char* from = buffer.data() + counted;
        const char* end = buffer.data() + upTo;
        while (const char* newline = static_cast<const char*>(std::memchr(from, '\n', size_t(end - from)))) {
            ++line;
            column = 1;
            from = newline + 1;
        }
        column += size_t(end - from);
        counted = upTo;
    }
    // Never written; RapidJSON's stream concept asks for them.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }
};

// Which bytes end a run of plain text characters: the quote, the backslash
// and the control characters, which the reader handles one by one.
struct TextStops {
    bool stops[256];
    constexpr TextStops() : stops() {
        for (int c = 0; c < 0x20; ++c) stops[c] = true;
        stops[static_cast<unsigned char>('"')] = stops[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr TextStops TEXT_STOPS;

// Whitespace between tokens, skipped over the buffer.
void SkipWhitespace(ScanFileInput& input) {
    for (;;) {
        while (input.at < input.filled) {
            char c = input.buffer[input.at];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++input.at;
        }
        if (!input.Fill()) return;
    }
}

}  // namespace

namespace rapidjson {

// The reader's hook for copying a text's plain characters: over the input's
// buffer a run at a time rather than a character at a time, stopping the
// input once the text grows past SCANFILE_STRING_BYTES_MAX. It is called
// again after every escape, so escaped characters count too.
template <>
template <>
inline void GenericReader<UTF8<>, UTF8<>, CrtAllocator>::ScanCopyUnescapedString(
    ScanFileInput& input, GenericReader<UTF8<>, UTF8<>, CrtAllocator>::StackStream<char>& output) {
    for (;;) {
        const char* from = input.buffer.data() + input.at;
        const char* end = input.buffer.data() + input.filled;
        const char* stop = from;
        while (stop < end && !TEXT_STOPS.stops[static_cast<unsigned char>(*stop)]) ++stop;
        size_t run = size_t(stop - from);
        if (output.Length() + run > SCANFILE_STRING_BYTES_MAX) {
            input.at += std::min(run, SCANFILE_STRING_BYTES_MAX + 1 - std::min(output.Length(), SCANFILE_STRING_BYTES_MAX));
            input.stringTooLong = true;
            input.Stop();
            return;
        }
        if (run > 0) {
            std::memcpy(output.Push(static_cast<SizeType>(run)), from, run);
            input.at += run;
        }
        if (stop < end || !input.Fill()) return;
    }
}

}  // namespace rapidjson

namespace {

// Where in the file's structure the next event belongs.
enum ScanFilePlace {
    PLACE_START,       // the top array's "["
    PLACE_MAJOR,       // the major version, 1
    PLACE_MINOR,       // the minor version
    PLACE_METADATA,    // the metadata object
    PLACE_META_KEY,    // inside the metadata object
    PLACE_ROOT,        // the root folder's "["
    PLACE_FOLDER_INFO, // the info object that opens a folder
    PLACE_INFO_KEY,    // inside an info object
    PLACE_ENTRIES,     // a folder's entries, or its "]"
    PLACE_AFTER_ROOT,  // further top-level elements, which are ignored
    PLACE_DONE,
};

// The fields of the info object being read.
struct EntryInfo {
    std::string name;
    bool hasName = false;
    uint64_t asize = 0;
    uint64_t dsize = 0;
    bool hasDev = false;
    uint64_t dev = 0;
    bool hasIno = false;
    uint64_t ino = 0;
    uint64_t nlink = 0;
    bool hlnkc = false;
    bool readError = false;
    bool excluded = false;
    bool notreg = false;
    int64_t modified = 0;  // TimeStamp; 0 when unknown

    // Empties the fields; the name keeps its buffer.
    void Clear() {
        std::string kept = std::move(name);
        kept.clear();
        *this = EntryInfo{};
        name = std::move(kept);
    }
};

// A link met in a folder still open: its record's place in the folder's
// scratch until the block exists.
struct PendingLink {
    size_t record;
    uint64_t dev;
    uint64_t ino;
    uint32_t nlink;
};

// A scratch array of plain values, in pages that grow without copying: a
// folder of many entries is held once while it is read, and once more only
// while its block is made.
template <typename T>
struct ScratchArray {
    GrowingPages pages;
    size_t size = 0;
    T* Data() const { return static_cast<T*>(pages.Data()); }
    bool MakeRoom(size_t more) { return pages.Reserve((size + more) * sizeof(T)); }
};

// Records and name characters a big folder's block takes from the scratch
// between two givings back of the scratch's pages.
constexpr size_t SCRATCH_DROP_RECORDS = 16384;
constexpr size_t SCRATCH_DROP_CHARS = 512 * 1024;
// A folder whose entries take more scratch than this gives the scratch's
// pages back as its block fills; a smaller one leaves them for the next.
constexpr size_t SCRATCH_KEPT_BYTES = 4 << 20;

// The entries of every open folder on one stack: a folder's lie above those
// of the folders that hold it, so the scratch holds the entries of the
// folders open now and nothing more, however deep they nest. Each record's
// name starts at the offset kept in its total (total is computed once the
// tree is whole), NUL-ended.
struct OpenEntries {
    ScratchArray<ItemNode> records;
    ScratchArray<char16_t> names;
    std::vector<PendingLink> links;

    uint64_t Bytes() const {
        return records.size * sizeof(ItemNode) + names.size * sizeof(char16_t) + links.capacity() * sizeof(PendingLink);
    }
};

// A folder open now: where its entries begin on the stack, and its facts.
struct OpenFolder {
    size_t records = 0;
    size_t names = 0;
    size_t links = 0;
    uint64_t dev = 0;        // entries without a dev of their own lie on it
    bool readError = false;  // the folder's own info said read_error
    bool holdsExcluded = false;  // some entry of it was excluded
    bool excluded = false;
    bool incomplete = false; // an unreadable folder lies below
};

enum ScanFileKey {
    KEY_UNKNOWN,
    KEY_NAME,
    KEY_ASIZE,
    KEY_DSIZE,
    KEY_DEV,
    KEY_INO,
    KEY_NLINK,
    KEY_HLNKC,
    KEY_READ_ERROR,
    KEY_EXCLUDED,
    KEY_NOTREG,
    KEY_MTIME,
    KEY_PROGNAME,
    KEY_PROGVER,
    KEY_TIMESTAMP,
};

struct KeyName {
    const char* text;
    ScanFileKey key;
};
const KeyName INFO_KEYS[] = {
    {"name", KEY_NAME},       {"asize", KEY_ASIZE},   {"dsize", KEY_DSIZE},           {"dev", KEY_DEV},
    {"ino", KEY_INO},         {"nlink", KEY_NLINK},   {"hlnkc", KEY_HLNKC},           {"read_error", KEY_READ_ERROR},
    {"excluded", KEY_EXCLUDED}, {"notreg", KEY_NOTREG}, {"mtime", KEY_MTIME},
};
const KeyName META_KEYS[] = {
    {"progname", KEY_PROGNAME}, {"progver", KEY_PROGVER}, {"timestamp", KEY_TIMESTAMP}};

// The known key of that text, or none.
template <size_t N>
const KeyName* FindKey(const KeyName (&keys)[N], const char* text, rapidjson::SizeType length) {
    for (const KeyName& known : keys) {
        // The first letter sorts out nearly every key before a comparison.
        if (known.text[0] == text[0] && std::strlen(known.text) == length && std::memcmp(known.text, text, length) == 0)
            return &known;
    }
    return nullptr;
}

// A number as JSON gave it: whole or not, its sign and magnitude.
struct Number {
    bool whole;
    bool negative;
    uint64_t magnitude;
};

class ScanFileHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ScanFileHandler> {
public:
    ScanFileHandler(ScanFileContents* result, const ScanFileMemory& machine) : contents(result), memory(machine) {
        StartHeapGrowth(&heapGrowth);
    }
    ~ScanFileHandler() { FreeOpenFolders(); }

    ScanFileFault problem;  // why the handler stopped the reader

    bool Done() const { return place == PLACE_DONE; }

    // RapidJSON's events.
    bool Null() { return Scalar(SCANFILE_VALUE_NULL); }
    bool Bool(bool value) {
        if (skipping || place == PLACE_AFTER_ROOT) return true;
        if (place == PLACE_META_KEY && key == KEY_UNKNOWN) return true;
        if (place != PLACE_INFO_KEY) return Unexpected(SCANFILE_VALUE_BOOLEAN);
        switch (key) {
        case KEY_HLNKC: info.hlnkc = value; return true;
        case KEY_READ_ERROR: info.readError = value; return true;
        case KEY_NOTREG: info.notreg = value; return true;
        case KEY_EXCLUDED: info.excluded = value; return true;  // as old versions wrote it
        case KEY_UNKNOWN: return true;
        default: return Fail(SCANFILE_RULE_BOOLEAN_FIELD, KeyText());
        }
    }
    bool Int(int value) { return Value(Number{true, value < 0, Magnitude(value)}); }
    bool Uint(unsigned value) { return Value(Number{true, false, value}); }
    bool Int64(int64_t value) { return Value(Number{true, value < 0, Magnitude(value)}); }
    bool Uint64(uint64_t value) { return Value(Number{true, false, value}); }
    bool Double(double value) { return Value(Number{false, value < 0, 0}); }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (skipping || place == PLACE_AFTER_ROOT) return true;
        if (place == PLACE_META_KEY) {
            if (key == KEY_PROGNAME) contents->progname.assign(text, length);
            else if (key == KEY_PROGVER) contents->progver.assign(text, length);
            else if (key != KEY_UNKNOWN) return Fail(SCANFILE_RULE_TIMESTAMP_NUMBER);
            return true;
        }
        if (place != PLACE_INFO_KEY) return Unexpected(SCANFILE_VALUE_TEXT);
        switch (key) {
        case KEY_NAME:
            info.name.assign(text, length);
            info.hasName = true;
            return true;
        case KEY_EXCLUDED: info.excluded = true; return true;  // the reason: pattern, othfs, kernfs...
        case KEY_UNKNOWN: return true;
        default: return Fail(SCANFILE_RULE_TEXT_FIELD, KeyText());
        }
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (skipping) return true;
        const KeyName* known = place == PLACE_META_KEY ? FindKey(META_KEYS, text, length) : FindKey(INFO_KEYS, text, length);
        key = known ? known->key : KEY_UNKNOWN;
        // Messages name only known keys.
        keyText = known ? known->text : "";
        return true;
    }
    bool StartObject() {
        if (Skip() || place == PLACE_AFTER_ROOT) return true;
        switch (place) {
        case PLACE_METADATA: place = PLACE_META_KEY; return true;
        case PLACE_FOLDER_INFO:
        case PLACE_ENTRIES:
            infoOpensFolder = place == PLACE_FOLDER_INFO;
            info.Clear();
            place = PLACE_INFO_KEY;
            return true;
        case PLACE_META_KEY:
        case PLACE_INFO_KEY: return NestedFieldValue(SCANFILE_VALUE_OBJECT);
        default: return Unexpected(SCANFILE_VALUE_OBJECT);
        }
    }
    bool EndObject(rapidjson::SizeType) {
        if (skipping) return EndSkipped();
        if (place == PLACE_AFTER_ROOT) return true;
        if (place == PLACE_META_KEY) {
            place = PLACE_ROOT;
            return true;
        }
        return EndInfo();
    }
    bool StartArray() {
        if (Skip()) return true;
        if (place == PLACE_AFTER_ROOT) {
            ++afterRootDepth;
            return true;
        }
        switch (place) {
        case PLACE_START: place = PLACE_MAJOR; return true;
        case PLACE_ROOT:
        case PLACE_ENTRIES:
            if (open.size() >= SCANFILE_DEPTH_MAX)
                return Fail(SCANFILE_RULE_TOO_DEEP, {}, SCANFILE_DEPTH_MAX);
            place = PLACE_FOLDER_INFO;
            return true;
        case PLACE_META_KEY:
        case PLACE_INFO_KEY: return NestedFieldValue(SCANFILE_VALUE_LIST);
        default: return Unexpected(SCANFILE_VALUE_LIST);
        }
    }
    bool EndArray(rapidjson::SizeType) {
        if (skipping) return EndSkipped();
        if (place == PLACE_AFTER_ROOT) {
            if (afterRootDepth > 0) {
                --afterRootDepth;
                return true;
            }
            place = PLACE_DONE;
            return true;
        }
        if (place == PLACE_ENTRIES) return EndFolder();
        if (place == PLACE_FOLDER_INFO) return Fail(SCANFILE_RULE_FOLDER_WITHOUT_INFO);
        if (place == PLACE_ROOT || place == PLACE_MAJOR || place == PLACE_MINOR || place == PLACE_METADATA)
            return Fail(SCANFILE_RULE_ENDS_BEFORE_ROOT);
        return Unexpected(SCANFILE_VALUE_LIST_END);
    }

    // Frees the blocks of the folders still open, after a failure.
    void FreeOpenFolders() {
        const ItemNode* records = scratch.records.Data();
        for (size_t i = 0; i < scratch.records.size; ++i) {
            if (records[i].children) FreeItemArray(records[i].children, records[i].childCount);
        }
        scratch.records.size = scratch.names.size = 0;
        scratch.links.clear();
        open.clear();
        FreeItemArray(rootRecord, rootRecord ? 1 : 0);
        rootRecord = nullptr;
    }

    // The root, once the file is read; the handler lets go of it.
    ItemNode* TakeRoot() {
        ItemNode* root = rootRecord;
        rootRecord = nullptr;
        return root;
    }

private:
    template <typename T>
    static uint64_t Magnitude(T value) {
        return value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    }

    bool Fail(int rule, std::string subject = {}, uint64_t number = 0, int value = 0) {
        problem.kind = SCANFILE_FAULT_CONTENT;
        problem.rule = rule;
        problem.subject = std::move(subject);
        problem.number = number;
        problem.value = value;
        problem.expected = Expected();
        return false;
    }
    bool TooLarge() {
        problem.kind = SCANFILE_FAULT_TOO_LARGE;
        problem.number = allowed >> 20;
        return false;
    }

    // What the read holds: the blocks made, the scratch and the links.
    uint64_t Held() const {
        return blockBytes + scratch.Bytes() + contents->hardLinks.capacity() * sizeof(HardLink);
    }
    // Whether the read may hold more bytes besides: the machine's free
    // memory is asked again whenever what is held has grown by a step.
    bool Affords(uint64_t more) {
        const uint64_t held = Held();
        if (held + more > nextAsk) {
            const uint64_t free = memory.freeBytes();
            allowed = free > UINT64_MAX - held ? UINT64_MAX : held + free;
            nextAsk = held + SCANFILE_MEMORY_STEP;
        }
        return more <= allowed && held <= allowed - more;
    }
    bool OutOfMemory() {
        problem.kind = SCANFILE_FAULT_NO_MEMORY;
        return false;
    }
    bool Unexpected(int value) { return Fail(SCANFILE_RULE_UNEXPECTED, {}, 0, value); }
    int Expected() const {
        switch (place) {
        case PLACE_START: return SCANFILE_EXPECTED_START;
        case PLACE_MAJOR: return SCANFILE_EXPECTED_MAJOR;
        case PLACE_MINOR: return SCANFILE_EXPECTED_MINOR;
        case PLACE_METADATA: return SCANFILE_EXPECTED_METADATA;
        case PLACE_ROOT: return SCANFILE_EXPECTED_ROOT;
        case PLACE_FOLDER_INFO: return SCANFILE_EXPECTED_FOLDER_INFO;
        case PLACE_ENTRIES: return SCANFILE_EXPECTED_ENTRY;
        default: return SCANFILE_EXPECTED_VALUE;
        }
    }
    const char* KeyText() const { return keyText; }

    // An object or a list as a field's value: an unknown field's is skipped
    // whole, however nested; a known field never holds one.
    bool NestedFieldValue(int value) {
        if (key == KEY_UNKNOWN) {
            skipping = 1;
            return true;
        }
        return Fail(SCANFILE_RULE_FIELD_VALUE, FieldName(), 0, value);
    }
    // The field's name; none for a metadata field, which the message names so.
    std::string FieldName() const { return place == PLACE_META_KEY ? std::string() : keyText; }
    bool Skip() {
        if (!skipping) return false;
        ++skipping;
        return true;
    }
    bool EndSkipped() {
        --skipping;
        return true;
    }

    bool Scalar(int value) {
        if (skipping || place == PLACE_AFTER_ROOT) return true;
        if ((place == PLACE_INFO_KEY || place == PLACE_META_KEY) && key == KEY_UNKNOWN) return true;
        if (place == PLACE_INFO_KEY || place == PLACE_META_KEY)
            return Fail(SCANFILE_RULE_FIELD_VALUE, FieldName(), 0, value);
        return Unexpected(value);
    }

    bool Value(const Number& number) {
        if (skipping || place == PLACE_AFTER_ROOT) return true;
        switch (place) {
        case PLACE_MAJOR:
            if (!number.whole || number.negative || number.magnitude != 1)
                return Fail(SCANFILE_RULE_MAJOR_VERSION);
            place = PLACE_MINOR;
            return true;
        case PLACE_MINOR:
            if (!number.whole || number.negative) return Fail(SCANFILE_RULE_MINOR_VERSION);
            place = PLACE_METADATA;
            return true;
        case PLACE_META_KEY:
            if (key == KEY_TIMESTAMP) {
                if (!number.whole) return Fail(SCANFILE_RULE_TIMESTAMP_WHOLE);
                contents->timestamp = number.negative ? -int64_t(std::min<uint64_t>(number.magnitude, INT64_MAX))
                                                      : int64_t(std::min<uint64_t>(number.magnitude, INT64_MAX));
            } else if (key != KEY_UNKNOWN) {
                return Fail(SCANFILE_RULE_PROGRAM_TEXT);
            }
            return true;
        case PLACE_INFO_KEY: return InfoNumber(number);
        default: return Unexpected(SCANFILE_VALUE_NUMBER);
        }
    }

    bool InfoNumber(const Number& number) {
        if (key == KEY_UNKNOWN) return true;
        if (key == KEY_MTIME) {
            if (!number.whole) return Fail(SCANFILE_RULE_MTIME_WHOLE);
            // A time no stamp holds stays unknown.
            int64_t seconds = int64_t(std::min<uint64_t>(number.magnitude, INT64_MAX));
            info.modified = TimeStampOfUnixTime(number.negative ? -seconds : seconds);
            return true;
        }
        uint64_t* field = nullptr;
        switch (key) {
        case KEY_ASIZE: field = &info.asize; break;
        case KEY_DSIZE: field = &info.dsize; break;
        case KEY_DEV: field = &info.dev, info.hasDev = true; break;
        case KEY_INO: field = &info.ino, info.hasIno = true; break;
        case KEY_NLINK: field = &info.nlink; break;
        default: return Fail(SCANFILE_RULE_NUMBER_FIELD, KeyText());
        }
        // Fractions, negatives and numbers past 2^64 - 1 (which arrive as
        // fractions) are no sizes or identities.
        if (!number.whole || number.negative)
            return Fail(SCANFILE_RULE_NUMBER_RANGE, KeyText(), UINT64_MAX);
        if (key == KEY_NLINK && number.magnitude > UINT32_MAX) return Fail(SCANFILE_RULE_NLINK_RANGE, {}, UINT32_MAX);
        *field = number.magnitude;
        return true;
    }

    // The info object has ended: check the name and add the entry to its
    // folder, or open the folder it describes.
    bool EndInfo() {
        if (!info.hasName) return Fail(SCANFILE_RULE_NO_NAME);
        bool isRoot = open.empty();
        if (isRoot) {
            if (info.name.empty() || info.name.size() > SCANFILE_PATH_BYTES_MAX)
                return Fail(SCANFILE_RULE_ROOT_PATH_LENGTH, {}, SCANFILE_PATH_BYTES_MAX);
        } else if (info.name.empty() || info.name.size() > SCANFILE_NAME_BYTES_MAX) {
            return Fail(SCANFILE_RULE_NAME_LENGTH, {}, SCANFILE_NAME_BYTES_MAX);
        }
        if (info.name.find('\0') != std::string::npos || (!isRoot && info.name.find('/') != std::string::npos))
            return Fail(SCANFILE_RULE_NAME_SLASH);
        if (isRoot && !infoOpensFolder) return Fail(SCANFILE_RULE_ROOT_NOT_FOLDER);

        ItemNode record{};
        record.ownSize = info.asize;
        record.diskSize = info.dsize;
        record.modified = info.modified;
        if (info.hasIno) record.fileId = info.ino;
        uint64_t dev = info.hasDev ? info.dev : (isRoot ? 0 : open.back().dev);
        if (isRoot) {
            contents->rootPath = info.name;
        } else {
            OpenFolder& parent = open.back();
            const bool link = !infoOpensFolder && info.hasIno && (info.hlnkc || info.nlink > 1);
            const size_t nameBytes = (info.name.size() + 1) * sizeof(char16_t);
            if (!Affords(sizeof(ItemNode) + nameBytes + (link ? sizeof(PendingLink) : 0))) return TooLarge();
            if (!scratch.records.MakeRoom(1) || !scratch.names.MakeRoom(info.name.size() + 1))
                return OutOfMemory();
            record.total = scratch.names.size;
            char16_t* name = scratch.names.Data() + scratch.names.size;
            size_t length = DecodeHostNameTo(info.name.data(), info.name.size(), name);
            name[length] = 0;
            scratch.names.size += length + 1;
            if (link)
                scratch.links.push_back({scratch.records.size - parent.records, dev, info.ino, uint32_t(info.nlink)});
            if (info.excluded) {
                // Left out by the scan that wrote the file: listed, not counted.
                record.ownSize = record.diskSize = 0;
                parent.holdsExcluded = true;
                if (!infoOpensFolder) record.flags = ITEM_EXCLUDED;
            }
            if (!infoOpensFolder && info.readError) {
                // An entry whose facts could not be read: its sizes are
                // unknown, so its folder's total is a lower bound.
                record.flags = ITEM_UNREADABLE;
                record.readError = SCANFILE_READ_ERROR;
                parent.incomplete = true;
            }
            scratch.records.Data()[scratch.records.size++] = record;
        }
        if (infoOpensFolder) {
            if (isRoot) rootInfo = record;
            OpenFolder folder;
            folder.records = scratch.records.size;
            folder.names = scratch.names.size;
            folder.links = scratch.links.size();
            folder.dev = dev;
            folder.readError = info.readError;
            folder.excluded = info.excluded;
            open.push_back(folder);
        }
        place = PLACE_ENTRIES;
        return true;
    }

    // A folder's array has ended: its entries, the top of the scratch,
    // become one block, records in reverse file order as a scan lists them,
    // names packed behind.
    bool EndFolder() {
        const OpenFolder folder = open.back();
        const size_t count = scratch.records.size - folder.records;
        const size_t nameChars = scratch.names.size - folder.names;
        const size_t linkCount = scratch.links.size() - folder.links;
        ItemNode* block = nullptr;
        if (count > 0) {
            const uint64_t recordBytes = count * sizeof(ItemNode);
            const uint64_t nameBytes = nameChars * sizeof(char16_t);
            // Scratch too big to keep gives back each part copied, so a big
            // folder is not held twice; what it needs beyond its scratch
            // then is the block less what it gives back, and a part.
            const bool namesGo = nameBytes > SCRATCH_KEPT_BYTES;
            const bool recordsGo = recordBytes > SCRATCH_KEPT_BYTES;
            uint64_t more = recordBytes + nameBytes;
            if (namesGo) more -= nameBytes - SCRATCH_DROP_CHARS * sizeof(char16_t);
            if (recordsGo) more -= recordBytes - SCRATCH_DROP_RECORDS * sizeof(ItemNode);
            const std::vector<HardLink>& known = contents->hardLinks;
            if (known.size() + linkCount > known.capacity())
                more += std::max(known.size() + linkCount, 2 * known.size()) * sizeof(HardLink);
            if (!Affords(more)) return TooLarge();
            block = AllocateItemBlock(count, nameChars);
            if (!block) return OutOfMemory();
            blockBytes += recordBytes + nameBytes;
            FollowHeapGrowth(&heapGrowth);
            AdviseHugePages(block, recordBytes + nameBytes);
            // The names go over whole, in file order, a part at a time from
            // the end.
            char16_t* tail = NameTail(block, count);
            const char16_t* names = scratch.names.Data() + folder.names;
            for (size_t end = nameChars; end > 0;) {
                size_t start = end > SCRATCH_DROP_CHARS ? end - SCRATCH_DROP_CHARS : 0;
                std::memcpy(tail + start, names + start, (end - start) * sizeof(char16_t));
                if (namesGo) scratch.names.pages.DropFrom((folder.names + start) * sizeof(char16_t));
                end = start;
            }
            const ItemNode* records = scratch.records.Data() + folder.records;
            for (size_t i = 0; i < count; ++i) {
                if (recordsGo && i % SCRATCH_DROP_RECORDS == 0 && i > 0)
                    scratch.records.pages.DropFrom((folder.records + count - i) * sizeof(ItemNode));
                ItemNode& record = block[i];
                record = records[count - 1 - i];
                record.name = tail + (record.total - folder.names);
                record.total = 0;
                // Its entries were made while it stood in scratch.
                for (uint32_t c = 0; c < record.childCount; ++c) record.children[c].parent = &record;
            }
            for (size_t k = folder.links; k < scratch.links.size(); ++k) {
                const PendingLink& link = scratch.links[k];
                contents->hardLinks.push_back({link.dev, link.ino, &block[count - 1 - link.record], link.nlink});
            }
        }
        uint32_t flags = ITEM_FOLDER | ITEM_SCANNED;
        // An excluded folder was never listed: ncdu gives its name only.
        if (folder.excluded) flags |= ITEM_EXCLUDED;
        if (folder.holdsExcluded) flags |= ITEM_HOLDS_EXCLUDED;
        if (folder.readError) flags |= ITEM_UNREADABLE;
        if (folder.incomplete) flags |= ITEM_INCOMPLETE;
        bool readError = folder.readError;
        bool unreadableBelow = folder.readError || folder.incomplete;
        scratch.records.size = folder.records;
        scratch.names.size = folder.names;
        scratch.links.resize(folder.links);
        // Many links of one folder leave no scratch of their size behind.
        if (scratch.links.empty() && scratch.links.capacity() * sizeof(PendingLink) > SCRATCH_KEPT_BYTES)
            scratch.links = {};
        open.pop_back();

        ItemNode* record;
        if (open.empty()) {
            rootRecord = MakeRoot();
            if (!rootRecord) {
                FreeItemArray(block, static_cast<uint32_t>(count));
                return OutOfMemory();
            }
            record = rootRecord;
            place = PLACE_AFTER_ROOT;
        } else {
            OpenFolder& parent = open.back();
            record = &scratch.records.Data()[scratch.records.size - 1];
            if (unreadableBelow) parent.incomplete = true;
            place = PLACE_ENTRIES;
        }
        record->children = block;
        record->childCount = static_cast<uint32_t>(count);
        record->flags = flags;
        if (readError) record->readError = SCANFILE_READ_ERROR;
        for (size_t i = 0; i < count; ++i) block[i].parent = record;
        return true;
    }

    // The root's record, alone in its block, named by its path.
    ItemNode* MakeRoot() {
        // Room for as many units as the path has bytes, its most.
        const std::string& path = contents->rootPath;
        ItemNode* root = AllocateItemBlock(1, path.size() + 1);
        if (!root) return nullptr;
        *root = rootInfo;
        char16_t* name = NameTail(root, 1);
        name[DecodeHostNameTo(path.data(), path.size(), name)] = 0;
        root->name = name;
        return root;
    }

    ScanFileContents* contents;
    ScanFilePlace place = PLACE_START;
    ScanFileKey key = KEY_UNKNOWN;
    const char* keyText = "";
    EntryInfo info;
    bool infoOpensFolder = false;
    uint32_t skipping = 0;       // depth inside an unknown field's value
    uint32_t afterRootDepth = 0; // depth inside ignored top-level elements
    ScanFileMemory memory;
    uint64_t blockBytes = 0;        // the blocks made so far
    uint64_t allowed = UINT64_MAX;  // what the read may hold, as last asked
    uint64_t nextAsk = 0;           // what held, the free memory is asked again
    OpenEntries scratch;
    std::vector<OpenFolder> open;  // the folders open now, outermost first
    ItemNode rootInfo{};
    ItemNode* rootRecord = nullptr;
    HeapGrowth heapGrowth;
};

// The reasons in English, as the command line writes them; the window says
// the same through its resource module. "%1" is the field named, "%2" the
// number, "%3" the value met, "%4" what belongs there.
const char* const RULE_TEXTS[SCANFILE_RULES] = {
    "",
    "%1 must be a number or text, not true or false",
    "%1 must not be text",
    "%1 must not be a number",
    "%1 must not be %3",
    "%3 where %4 belongs",
    "folders nested deeper than %2 levels",
    "a folder without its info object",
    "the file ends before its root folder",
    "major version is not 1: not a file this program can read",
    "the minor version must be a whole number",
    "timestamp must be a number",
    "timestamp must be a whole number",
    "progname and progver must be text",
    "mtime must be a whole number of seconds",
    "%1 must be a whole number from 0 to %2",
    "nlink past %2",
    "an entry without a name",
    "the root's path is empty or longer than %2 bytes",
    "a name that is empty or longer than %2 bytes",
    "a name with a \"/\" or a NUL, which no host name holds",
    "the root is not a folder",
};
const char* const VALUE_TEXTS[SCANFILE_VALUES] = {"null",     "true or false", "text",           "a number",
                                                  "an object", "a list",        "the end of a list"};
const char* const EXPECTED_TEXTS[SCANFILE_EXPECTED_PLACES] = {
    "the opening list", "the major version 1",     "the minor version", "the metadata object",
    "the root folder",  "a folder's info object", "an entry",          "a value"};

void ReplaceMarker(std::string* text, const char* marker, const std::string& value) {
    for (size_t at = text->find(marker); at != std::string::npos; at = text->find(marker, at + value.size()))
        text->replace(at, 2, value);
}

// What went wrong, in English, without where.
std::string FaultReason(const ScanFileFault& fault) {
    switch (fault.kind) {
    case SCANFILE_FAULT_LONG_TEXT: return "a text longer than " + std::to_string(fault.number) + " bytes";
    case SCANFILE_FAULT_READ: return std::string("the file cannot be read: ") + std::strerror(fault.systemError);
    case SCANFILE_FAULT_ENDS_EARLY: return "the file ends before its last list";
    case SCANFILE_FAULT_NO_MEMORY: return "out of memory";
    case SCANFILE_FAULT_TOO_LARGE:
        return "too large for the memory this machine has free (it needs more than " + std::to_string(fault.number) +
               " MB)";
    case SCANFILE_FAULT_SYNTAX: return rapidjson::GetParseError_En(static_cast<rapidjson::ParseErrorCode>(fault.rule));
    case SCANFILE_FAULT_CONTENT: {
        if (fault.rule <= 0 || fault.rule >= SCANFILE_RULES) return std::string();
        std::string text = RULE_TEXTS[fault.rule];
        ReplaceMarker(&text, "%1", fault.subject.empty() ? std::string("a metadata field") : fault.subject);
        ReplaceMarker(&text, "%2", std::to_string(fault.number));
        ReplaceMarker(&text, "%3", VALUE_TEXTS[std::clamp(fault.value, 0, SCANFILE_VALUES - 1)]);
        ReplaceMarker(&text, "%4", EXPECTED_TEXTS[std::clamp(fault.expected, 0, SCANFILE_EXPECTED_PLACES - 1)]);
        return text;
    }
    default: return std::string();
    }
}

}  // namespace

bool ReadScanFile(FILE* file, ScanFileContents* contents, std::string* error, ScanFileFault* fault,
                  const ScanFileMemory& memory) {
    *contents = ScanFileContents{};
    ScanFileInput input(file);
    ScanFileHandler handler(contents, memory);
    rapidjson::Reader reader;
    rapidjson::ParseResult result = reader.Parse<rapidjson::kParseIterativeFlag>(input, handler);
    // A read that failed after the last list (a damaged end of a compressed
    // file, say) fails the whole: what was read may not be what was written.
    if (result && handler.Done() && !input.readFailed) {
        contents->root = handler.TakeRoot();
        MarkLinkRepeats(&contents->hardLinks);
        ComputeTotals(contents->root);
        return true;
    }
    ScanFileFault problem;
    if (input.stringTooLong) {
        problem.kind = SCANFILE_FAULT_LONG_TEXT;
        problem.number = SCANFILE_STRING_BYTES_MAX;
    } else if (input.readFailed) {
        problem.kind = SCANFILE_FAULT_READ;
        problem.systemError = errno ? errno : EIO;
    } else if (result.Code() == rapidjson::kParseErrorTermination) {
        problem = handler.problem;
    } else if (result) {
        problem.kind = SCANFILE_FAULT_ENDS_EARLY;
    } else {
        problem.kind = SCANFILE_FAULT_SYNTAX;
        problem.rule = result.Code();
    }
    input.Fold(input.at);
    problem.line = input.line;
    problem.column = input.column;
    *error = "line " + std::to_string(input.line) + ", column " + std::to_string(input.column) + ": " +
             FaultReason(problem);
    if (fault) *fault = std::move(problem);
    handler.FreeOpenFolders();
    *contents = ScanFileContents{};
    return false;
}

bool OpenScanFile(const std::string& fileName, ScanFileContents* contents, std::string* error,
                  ScanFileFault* fault, const ScanFileMemory& memory) {
    *contents = ScanFileContents{};
    const bool standardInput = fileName == "-";
    const std::string shownName = standardInput ? std::string("standard input") : fileName;
    FILE* raw = standardInput ? stdin : std::fopen(fileName.c_str(), "rb");
    if (!raw) {
        const int opening = errno;
        *error = fileName + ": " + std::strerror(opening);
        if (fault) *fault = ScanFileFault{SCANFILE_FAULT_OPEN, 0, 0, 0, {}, 0, opening, 0, 0, {}};
        return false;
    }
    // A file compressed with zstd (as kept scans are) reads as its plain
    // text; any other file as it is.
    ZstdInput* state = nullptr;
    FILE* file = OpenZstdInput(raw, !standardInput, &state);
    if (!file) {
        if (!standardInput) std::fclose(raw);
        *error = shownName + ": " + std::strerror(ENOMEM);
        if (fault) *fault = ScanFileFault{SCANFILE_FAULT_NO_MEMORY, 0, 0, 0, {}, 0, 0, 0, 0, {}};
        return false;
    }
    bool read = ReadScanFile(file, contents, error, fault, memory);
    std::string damage = ZstdInputFailure(state);
    // A damaged compression is told as such, wherever the text broke off.
    if (!read && fault && !damage.empty())
        *fault = ScanFileFault{ZstdInputDamage(state).empty() ? SCANFILE_FAULT_CUT : SCANFILE_FAULT_DAMAGED,
                               0, 0, 0, {}, 0, 0, 0, 0, ZstdInputDamage(state)};
    std::fclose(file);
    if (!read) *error = shownName + ": " + (damage.empty() ? *error : damage);
    return read;
}

void FreeScanFile(ScanFileContents* contents) {
    if (contents->root) FreeItemArray(contents->root, 1);
    *contents = ScanFileContents{};
}
