// The heap pool's red-black tree on its own: insertion and removal orders that exercise every
// rebalancing case, checked after each operation.
#include "mem_test_support.h"

#include <algorithm>
#include <numeric>

namespace {

enum class Order { kAscending, kDescending, kShuffled };

// Numbers 0 to count - 1, reversed or shuffled; seeding mt19937 makes each shuffle the same on
// every run.
std::vector<size_t> Sequence(size_t count, Order order, uint32_t seed) {
    std::vector<size_t> indices(count);
    std::iota(indices.begin(), indices.end(), 0);
    if (order == Order::kDescending)
        std::reverse(indices.begin(), indices.end());
    if (order == Order::kShuffled)
        std::shuffle(indices.begin(), indices.end(), std::mt19937(seed));
    return indices;
}

// Nine runs, every insertion order with every removal order, over 600 nodes, checking the whole
// tree after each step.
TEST(HeapTree, StaysValidThroughInsertionsAndRemovalsInEveryOrder) {
    constexpr size_t kNodes = 600;
    const Order orders[] = {Order::kAscending, Order::kDescending, Order::kShuffled};
    for (Order insertOrder : orders) {
        for (Order removeOrder : orders) {
            std::vector<HeapNode> nodes(kNodes);
            HeapTree tree{nullptr};
            uint64_t bytes = 0;
            // Sizes i + 1 are all distinct and nonzero; bytes keeps their running sum so the
            // report's total can be compared.
            for (size_t i : Sequence(kNodes, insertOrder, 1)) {
                nodes[i].size = i + 1;
                bytes += i + 1;
                HeapTreeInsert(&tree, &nodes[i]);
                EXPECT_TRUE(HeapTreeHolds(&tree, &nodes[i]));
                TreeReport report = CheckHeapTree(&tree);
                ASSERT_EQ(report.error, "") << "inserting " << i;
                ASSERT_EQ(report.bytes, bytes);
            }
            // Seed 2 gives a different shuffle from the insertions, so removals do not simply
            // mirror them.
            for (size_t i : Sequence(kNodes, removeOrder, 2)) {
                HeapTreeRemove(&tree, &nodes[i]);
                bytes -= i + 1;
                EXPECT_FALSE(HeapTreeHolds(&tree, &nodes[i]));
                TreeReport report = CheckHeapTree(&tree);
                ASSERT_EQ(report.error, "") << "removing " << i;
                ASSERT_EQ(report.bytes, bytes);
            }
            // Once every node is removed the tree must be empty.
            EXPECT_EQ(tree.root, nullptr);
        }
    }
}

TEST(HeapTree, ClearUntracksEveryNode) {
    std::vector<HeapNode> nodes(100);
    HeapTree tree{nullptr};
    for (size_t i : Sequence(nodes.size(), Order::kShuffled, 3))
        HeapTreeInsert(&tree, &nodes[i]);
    // Clearing must empty the root and reset the child links of every node it held.
    HeapTreeClear(&tree);
    EXPECT_EQ(tree.root, nullptr);
    for (const HeapNode& node : nodes) {
        EXPECT_FALSE(HeapTreeHolds(&tree, &node));
        EXPECT_EQ(node.left, nullptr);
        EXPECT_EQ(node.right, nullptr);
    }
}

} // namespace
