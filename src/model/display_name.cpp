#include "model/display_name.h"

#include "model/path_list.h"
#include "platform/platform_kind.h"

namespace {

// Appends the text of name; each "\" is written as separator ("/" once
// however many meet, as a scan file's drive "/" meets the path's own).
void AppendText(QString* text, const char16_t* name, QChar separator) {
    for (const char16_t* at = name; *at; ++at) {
        const char16_t unit = *at;
        if (unit == u'\\') {
            if (separator == u'/' && text->endsWith(u'/')) continue;
            *text += separator;
        } else if (unit == u'\n' || unit == u'\r') {
            *text += QChar(0x21B5);  // a return arrow in place of the line break
        } else if (unit < 0x20) {
            *text += QChar(0x2400 + unit);  // the control picture of the character
        } else if (unit == 0x7F) {
            *text += QChar(0x2421);
        } else if (QChar::isHighSurrogate(unit) && QChar::isLowSurrogate(at[1])) {
            *text += QChar(unit);  // a whole pair is one character
            *text += QChar(*++at);
        } else if (unit == 0xDC5C) {
            *text += QChar(u'\\');  // a host name's own "\" byte
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            // An undecodable host byte: shown with its value.
            *text += QChar(QChar::ReplacementCharacter);
            *text += QStringLiteral("%1").arg(unit - 0xDC00, 2, 16, QLatin1Char('0')).toUpper();
        } else if (QChar::isSurrogate(unit)) {
            *text += QChar(QChar::ReplacementCharacter);
        } else {
            *text += QChar(unit);
        }
    }
}

}  // namespace

QString DisplayName(const char16_t* name) {
    QString text;
    if (name) AppendText(&text, name, QLatin1Char('\\'));
    return text;
}

QString DisplayPath(const char16_t* path) {
    QString text;
    if (!path) return text;
    if (platformKind != PLATFORM_OTHER) {
        AppendText(&text, path, QLatin1Char('\\'));
        return text;
    }
    // A path that does not start at the store starts at a card, whose name
    // is its mount point below the device root; a scan file's drive is named
    // by the absolute path it scanned.
    if (path[0] && path[0] != u'\\' && path[0] != u'/') text += QLatin1Char('/');
    AppendText(&text, path, QLatin1Char('/'));
    return text;
}

QString ItemDisplayName(const ItemNode* item) {
    if (!item) return QString();
    return (item->flags & ITEM_DRIVE) ? DisplayPath(item->name) : DisplayName(item->name);
}

QString ItemDisplayPath(const ItemNode* item) {
    if (!item || !item->parent) return ItemDisplayName(item);
    char16_t path[PATH_CHARS];
    return ItemPath(path, PATH_CHARS, item) ? DisplayPath(path) : ItemDisplayName(item);
}
