// The engine's own tree copy, halvorn-tree-copy, as a command to run.
#pragma once

#include <string>
#include <vector>

// The tree copy on Linux: "<tool> -- source destination" runs the
// engine's own halvorn-tree-copy (see foundation/tree_copy.h), which copies
// source as destination with several threads, keeping modes, owners, times,
// links and extended attributes.
std::vector<std::string> copyTreeWithOwnTool(const std::string& source,
                                             const std::string& destination);

// Where halvorn-tree-copy lies: beside the running program's file (the
// build tree, the app's resources) or, installed, in
// <prefix>/libexec/halvorn-backup beside <prefix>/bin. The first of the two
// when neither exists, so that starting it fails with a clear error.
std::string treeCopyTool();
