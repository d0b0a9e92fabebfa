// Test support for the memory pools: invariant checkers that walk the arena and the heap
// pool's tree independently of the allocator, a fixture that leaves the process-wide pool state
// as it found it, and a random workload that keeps a model of its live blocks.
#pragma once

#include "support/heap_tree.h"
#include "support/mem.h"
#include "support/mem_pool.h"
#include "support/tlsf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// What a walk of the arena found; `error` names the first broken invariant, or is empty.
struct ArenaReport {
    std::string error;
    uint64_t usedBytes = 0;
    size_t usedBlocks = 0;
    std::vector<size_t> freeSizes; // in address order
};
// Checks the physical block chain (sizes, flags, back links, no two free neighbours, the end
// sentinel) and the free lists against it (membership, list index, links, both bitmaps).
ArenaReport CheckArena(TlsfControl* control);

struct TreeReport {
    std::string error;
    size_t nodes = 0;
    uint64_t bytes = 0; // sum of the nodes' sizes
};
// Checks the red-black rules, the parent links and the address order.
TreeReport CheckHeapTree(const HeapTree* tree);

TlsfControl* ArenaControl();
HeapTree* HeapPoolTree();

// Resets selector, thread pool, fail-at number and hooks, and deactivates both pools, before
// and after each test.
class MemTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Activates the arena over a fresh block of `bytes` and makes it this thread's pool.
    void UseArena(size_t bytes);
    // Activates the heap pool and makes it this thread's pool.
    void UseHeapPool();

    std::vector<uint64_t> arenaMemory_;
};

// A random mix of MemAlloc, MemAllocZero, MemRealloc and MemFree on the calling thread's pool,
// with every block filled with a pattern that is checked for damage.
class Workload {
  public:
    struct Block {
        uint8_t* data;
        size_t size;
        uint32_t pattern;
    };
    struct Options {
        uint32_t seed;
        size_t targetLive; // the number of live blocks the mix hovers around
        bool mayExhaust;   // allocation failures are expected (a small arena)
        bool armFailures;  // now and then make the next call fail through fail-at
    };

    explicit Workload(Options options);
    ~Workload();
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;

    // One random operation; its result is checked against the model.
    void Step();
    // Every live block still holds its pattern.
    void VerifyContents() const;
    void FreeAll();

    const std::vector<Block>& blocks() const { return blocks_; }
    uint64_t RequestedBytes() const;
    uint32_t CountedCalls() const { return countedCalls_; }
    size_t ArmedFailures() const { return armedFailures_; }
    size_t Exhaustions() const { return exhaustions_; }

  private:
    void Allocate();
    void Reallocate();
    void Release();
    size_t RandomSize();
    size_t RandomIndex();
    bool ArmFailure();
    void ExpectFailure(const void* result, bool armed);
    Block Fill(uint8_t* data, size_t size);

    Options options_;
    std::mt19937 random_;
    std::vector<Block> blocks_;
    uint32_t countedCalls_ = 0;
    size_t armedFailures_ = 0;
    size_t exhaustions_ = 0;
};

// The arena's block size for a request: an 8-byte multiple, at least 24.
size_t ArenaRequest(size_t size);
