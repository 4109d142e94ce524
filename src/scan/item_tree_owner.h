// The one owner of the item tree's life. Everything that points into the tree
// (tree nodes, list rows, status records, the pending selection, the marks
// count, the treemap's worker and tiles, the windows of the kinds of files) is dropped here before the items are freed, and never while the
// scan worker still walks them.
#pragma once

#include <vector>

#include "model/item_node.h"
#include "model/scan_engine.h"

// Builds the root and its drives and shows them in the folder tree, the root
// expanded; selection changes are handled from then on. Returns the root or
// none.
ItemNode* BuildItemTree();

// Stops a running scan and lets its worker report first (the event loop runs
// meanwhile; the user-interface thread never blocks on the worker), then
// drops the pending selection, the waiting navigation, the scan request, the
// folder tree's nodes, the list rows, the status records and the marks
// count, and frees the items. Selection changes are not handled until the
// next BuildItemTree.
void DiscardItemTree();

// Puts the subtree walked again into fresh (a stand-in of folder that a
// finished walk attached its levels to, with links the files of several links
// it met) in place of folder's own, and frees the old blocks. Everything that
// may point into them lets go first: the treemap, the kept scan's writer, the
// list and status of a place at, above or below folder, the folder tree's
// nodes below it. Then the totals up to the drive, the drive's hard links and
// unreadable folders are counted again, the nodes made anew with the same
// branches open, and a place that was listed is listed again with its focused
// entry, its marks and its filter.
// The one rule of what is kept: a new record takes over something of an old
// one (its subtree, its mark, its tree node, its place in the list) only when
// it is the same object under parents that are the same objects (SameObject;
// SameUnchanged for a subtree kept without a walk and for a mark), so the
// tree ends as a walk of the whole drive would leave it: the same entries,
// sizes, flags and totals. A listed place that went takes its marks along.
// fresh is left empty. Never while a scan, an expunge or a modal loop runs.
void ReplaceFolderItems(ItemNode* folder, ItemNode* fresh, const std::vector<HardLink>& links);

// The drive's file system went (unmounted): its scan is let go of as
// ReplaceFolderItems lets go of a subtree (the treemap, the kinds of files,
// the kept scan's writer, the list and status of a place at or below it, the
// folder tree's nodes below it, its hard links, unreadable folders, stale
// folders and watch), and the drive is unscanned again; gone takes it out of
// the drives as well. A place that was listed in it gives way to the root.
// Never while a scan, an expunge or a modal loop runs.
void ForgetDriveScan(ItemNode* drive, bool gone);

// DiscardItemTree, then BuildItemTree: Refresh and the low-memory request.
ItemNode* RebuildItemTree();
