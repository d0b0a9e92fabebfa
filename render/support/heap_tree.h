// The heap pool's tracking tree: a red-black tree of block headers ordered by address, with
// parent links. A header is the 40 bytes in front of every heap block; insertion and removal
// take logarithmic time and never allocate. Not thread-safe: the heap pool locks around it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t HEAP_BLACK = 0;
inline constexpr uint32_t HEAP_RED = 1;

struct HeapNode {
    HeapNode* parent;
    HeapNode* left;
    HeapNode* right;
    uint32_t color;
    uint64_t size; // the caller's requested size
};
static_assert(offsetof(HeapNode, parent) == 0 && offsetof(HeapNode, left) == 8 &&
              offsetof(HeapNode, right) == 16 && offsetof(HeapNode, color) == 24 &&
              offsetof(HeapNode, size) == 32 && sizeof(HeapNode) == 40);

struct HeapTree {
    HeapNode* root;
};

// Inserts a node that is not in any tree.
void HeapTreeInsert(HeapTree* tree, HeapNode* node);
// Removes a node of this tree and clears its links.
void HeapTreeRemove(HeapTree* tree, HeapNode* node);
// Whether `node` is in the tree, given that a node outside any tree has cleared links
// (constant time).
bool HeapTreeHolds(const HeapTree* tree, const HeapNode* node);
// Clears the links of every node and empties the tree (linear time).
void HeapTreeClear(HeapTree* tree);
