// Two item trees of one folder compared entry by entry: the tree the window
// keeps against a fresh scan of the same folder.
#pragma once

#include <string>

#include "model/item_node.h"

// The flags a walk decides for an entry; the others (marks, a scan under
// way) are the window's own.
constexpr uint32_t WALK_DECIDED_FLAGS = ITEM_FOLDER | ITEM_LINK | ITEM_SCANNED | ITEM_EXCLUDED | ITEM_HOLDS_EXCLUDED |
                                        ITEM_FOLDER_AGAIN | ITEM_UNREADABLE | ITEM_INCOMPLETE | ITEM_LINK_REPEAT;

// The first entry below shown and fresh that only one of them holds, or
// else the first whose kind, walk flags, sizes, total, time, identity or
// read error differ (the time of a folder a bind mount shows again aside):
// "PATH: what differs", or "" when none does. Removed entries are left
// out. Each folder's entries are taken in name order, and a folder's
// entries before the folder itself, so that the cause comes first (a file
// that grew, not every total above it).
std::string FirstTreeDifference(const ItemNode* shown, const ItemNode* fresh);

// The path of item below top in host bytes ("a/b"); and a path made
// printable, a byte that is not printable ASCII written \xNN.
std::string HostPathBelow(const ItemNode* item, const ItemNode* top);
std::string PrintablePath(const std::string& bytes);
