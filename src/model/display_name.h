// The one way a name or a path is shown anywhere: lists, the tree, the status
// bar, the confirmation list, the read-only question, message captions and
// the pie chart's description all show the same text for the same name.
#pragma once

#include <QString>

#include "model/item_node.h"

// The text of name: line breaks and other control characters become visible
// symbols, so it stays one line; a host name's own "\" byte reads as "\";
// and each undecodable byte of a host name (a lone surrogate half) reads as
// the replacement character followed by the byte's value in hexadecimal
// ("bad\xff" as "bad\uFFFDFF"), so names that differ only there still look
// different.
QString DisplayName(const char16_t* name);

// The text of a program path (as ItemPath and ItemFolderPath write it) or of
// a drive's name, each name in it as DisplayName shows it. On a desktop the
// path reads as Linux writes it: the object store "\" is "/", a storage card
// its mount path ("home" reads "/home"), and every "\" separator "/", so
// that a name's own "\" is never taken for one. A handheld or a Palm-size
// device keeps the program's own form.
QString DisplayPath(const char16_t* path);

// What a row or a node of item is called: a drive by its path, as
// DisplayPath writes it; anything else by its name.
QString ItemDisplayName(const ItemNode* item);

// The path of item as DisplayPath writes it; the root, and an item whose
// path no buffer holds, by what it is called.
QString ItemDisplayPath(const ItemNode* item);
