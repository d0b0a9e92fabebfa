#include "support/heap_tree.h"

namespace {

// Children by side, so that every operation is written once for both mirror images.
enum Side { kLeft = 0, kRight = 1 };
Side Other(Side side) {
    return side == kLeft ? kRight : kLeft;
}
HeapNode*& Child(HeapNode* node, Side side) {
    return side == kLeft ? node->left : node->right;
}
Side SideOf(const HeapNode* parent, const HeapNode* child) {
    return parent->left == child ? kLeft : kRight;
}

bool IsRed(const HeapNode* node) {
    return node != nullptr && node->color == HEAP_RED;
}
bool Before(const HeapNode* a, const HeapNode* b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

// Puts `with` (may be null) where `node` hangs from its parent.
void Replace(HeapTree* tree, HeapNode* node, HeapNode* with) {
    HeapNode* parent = node->parent;
    if (parent == nullptr)
        tree->root = with;
    else
        Child(parent, SideOf(parent, node)) = with;
    if (with != nullptr)
        with->parent = parent;
}

// Moves `node` down to `side`; its child on the other side takes its place.
void Rotate(HeapTree* tree, HeapNode* node, Side side) {
    HeapNode* riser = Child(node, Other(side));
    HeapNode* inner = Child(riser, side);
    Child(node, Other(side)) = inner;
    if (inner != nullptr)
        inner->parent = node;
    Replace(tree, node, riser);
    Child(riser, side) = node;
    node->parent = riser;
}

void RepairAfterInsert(HeapTree* tree, HeapNode* node) {
    while (IsRed(node->parent)) {
        HeapNode* parent = node->parent;
        HeapNode* grand = parent->parent; // a red parent is never the root
        Side side = SideOf(grand, parent);
        HeapNode* uncle = Child(grand, Other(side));
        if (IsRed(uncle)) {
            parent->color = HEAP_BLACK;
            uncle->color = HEAP_BLACK;
            grand->color = HEAP_RED;
            node = grand;
            continue;
        }
        if (node == Child(parent, Other(side))) {
            Rotate(tree, parent, side);
            node = parent;
            parent = node->parent;
        }
        parent->color = HEAP_BLACK;
        grand->color = HEAP_RED;
        Rotate(tree, grand, Other(side));
    }
    tree->root->color = HEAP_BLACK;
}

// `node` (may be null) hangs from `parent` and lacks one black on its paths.
void RepairAfterRemove(HeapTree* tree, HeapNode* node, HeapNode* parent) {
    while (node != tree->root && !IsRed(node)) {
        Side side = SideOf(parent, node);
        HeapNode* sibling = Child(parent, Other(side));
        if (IsRed(sibling)) {
            sibling->color = HEAP_BLACK;
            parent->color = HEAP_RED;
            Rotate(tree, parent, side);
            sibling = Child(parent, Other(side));
        }
        if (!IsRed(sibling->left) && !IsRed(sibling->right)) {
            sibling->color = HEAP_RED;
            node = parent;
            parent = node->parent;
            continue;
        }
        if (!IsRed(Child(sibling, Other(side)))) {
            Child(sibling, side)->color = HEAP_BLACK;
            sibling->color = HEAP_RED;
            Rotate(tree, sibling, Other(side));
            sibling = Child(parent, Other(side));
        }
        sibling->color = parent->color;
        parent->color = HEAP_BLACK;
        Child(sibling, Other(side))->color = HEAP_BLACK;
        Rotate(tree, parent, side);
        node = tree->root;
    }
    if (node != nullptr)
        node->color = HEAP_BLACK;
}

HeapNode* Leftmost(HeapNode* node) {
    while (node->left != nullptr)
        node = node->left;
    return node;
}

void ClearLinks(HeapNode* node) {
    node->parent = nullptr;
    node->left = nullptr;
    node->right = nullptr;
}

} // namespace

void HeapTreeInsert(HeapTree* tree, HeapNode* node) {
    HeapNode* parent = nullptr;
    for (HeapNode* at = tree->root; at != nullptr; at = Before(node, at) ? at->left : at->right)
        parent = at;
    ClearLinks(node);
    node->parent = parent;
    node->color = HEAP_RED;
    if (parent == nullptr)
        tree->root = node;
    else
        Child(parent, Before(node, parent) ? kLeft : kRight) = node;
    RepairAfterInsert(tree, node);
}

void HeapTreeRemove(HeapTree* tree, HeapNode* node) {
    uint32_t removedColor = node->color;
    HeapNode* hole;       // what takes the removed colour's place (may be null)
    HeapNode* holeParent; // its parent
    if (node->left == nullptr || node->right == nullptr) {
        hole = node->left != nullptr ? node->left : node->right;
        holeParent = node->parent;
        Replace(tree, node, hole);
    } else {
        // The successor takes the node's place and colour; its old spot loses a colour.
        HeapNode* successor = Leftmost(node->right);
        removedColor = successor->color;
        hole = successor->right;
        holeParent = successor;
        if (successor->parent != node) {
            holeParent = successor->parent;
            Replace(tree, successor, hole);
            successor->right = node->right;
            successor->right->parent = successor;
        }
        Replace(tree, node, successor);
        successor->left = node->left;
        successor->left->parent = successor;
        successor->color = node->color;
    }
    if (removedColor == HEAP_BLACK)
        RepairAfterRemove(tree, hole, holeParent);
    ClearLinks(node);
}

bool HeapTreeHolds(const HeapTree* tree, const HeapNode* node) {
    return node->parent != nullptr || tree->root == node;
}

void HeapTreeClear(HeapTree* tree) {
    // Rotates left children up until none is left, then clears and moves right: every node is
    // visited once without a stack.
    HeapNode* node = tree->root;
    while (node != nullptr) {
        if (HeapNode* left = node->left; left != nullptr) {
            node->left = left->right;
            left->right = node;
            node = left;
            continue;
        }
        HeapNode* next = node->right;
        ClearLinks(node);
        node = next;
    }
    tree->root = nullptr;
}
