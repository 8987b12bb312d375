// The build trace of expression trees: every node writes one line under trace letter Y at level
// 3 while the tree is built, indented by its depth.
//
// Threads: the depth counter and the prefix buffer are process-wide; one thread builds a tree at
// a time.
#pragma once

// The prefix of a build trace line: "" when letter Y is not enabled at level 3, else the depth in
// "%3d)" followed by one blank per depth level, at most 127 characters. Valid until the next call.
const char* BuildTracePrefix();

// The build depth counter: reset to 0 when a build starts, raised by one around each node.
int build_depth();
void build_depth_set(int depth);
