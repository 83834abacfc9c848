// The R-tree on its own, with integer payloads: random operations checked
// against a flat list, the structure's invariants, the quadratic split's
// choice, searches that stop early, the segment search and node reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/runner/spatial/rtree.h"

namespace {

using Tree = RTree<int32_t, int32_t, float, 6, 2>;
using Rect = Tree::Rect;
using Node = Tree::Node;

std::set<int32_t> SearchAll(const Tree& tree, const Rect& query) {
    std::set<int32_t> found;
    int32_t visited = tree.Search(query, [&](int32_t id) {
        EXPECT_TRUE(found.insert(id).second) << "entry " << id << " visited twice";
        return true;
    });
    EXPECT_EQ(visited, int32_t(found.size()));
    return found;
}

std::set<int32_t> BruteForce(const std::map<int32_t, Rect>& entries, const Rect& query) {
    std::set<int32_t> found;
    for (const auto& [id, r] : entries)
        if (Tree::Overlap(r, query)) found.insert(id);
    return found;
}

// Walks the tree checking levels, fill and covers; returns the entries.
void CheckNode(const Node* node, bool is_root, std::map<int32_t, Rect>* seen) {
    ASSERT_LE(node->count, 6);
    if (!is_root || node->IsInternal()) {
        ASSERT_GE(node->count, 2);
    }
    for (int32_t i = 0; i < node->count; ++i) {
        const Tree::Branch& b = node->branch[i];
        if (node->IsLeaf()) {
            ASSERT_TRUE(seen->emplace(b.data, b.rect).second) << "entry " << b.data << " stored twice";
            continue;
        }
        ASSERT_NE(b.child, nullptr);
        ASSERT_EQ(b.child->level, node->level - 1);
        ASSERT_EQ(b.rect, Tree::NodeCover(b.child)) << "branch rectangle is not its child's cover";
        CheckNode(b.child, false, seen);
    }
}

void CheckTree(const Tree& tree, const std::map<int32_t, Rect>& expected) {
    std::map<int32_t, Rect> seen;
    CheckNode(tree.Root(), true, &seen);
    ASSERT_EQ(seen, expected);
}

Rect RandomRect(std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> pos(-200, 1000);
    std::uniform_int_distribution<int32_t> size(0, 40);
    const int32_t x = pos(rng), y = pos(rng);
    return {x, y, x + size(rng), y + size(rng)};
}

TEST(RTree, RandomOperationsMatchAFlatList) {
    std::mt19937 rng(20261216);
    Tree tree;
    std::map<int32_t, Rect> entries;
    int32_t next_id = 0;
    std::uniform_int_distribution<int> op(0, 99);
    int32_t queries = 0, deepest = 0;
    for (int step = 0; step < 10000; ++step) {
        SCOPED_TRACE(testing::Message() << "operation " << step);
        const int kind = op(rng);
        auto pick = [&]() {
            auto it = entries.begin();
            std::advance(it, std::uniform_int_distribution<size_t>(0, entries.size() - 1)(rng));
            return it;
        };
        if (kind < 40 || entries.empty()) { // insert
            const Rect r = RandomRect(rng);
            tree.InsertRect(r, next_id);
            entries[next_id++] = r;
        } else if (kind < 60) { // move
            auto it = pick();
            ASSERT_FALSE(tree.RemoveRect(it->second, it->first));
            it->second = RandomRect(rng);
            tree.InsertRect(it->second, it->first);
        } else if (kind < 75) { // remove
            auto it = pick();
            ASSERT_FALSE(tree.RemoveRect(it->second, it->first));
            entries.erase(it);
        } else { // query, sometimes reaching far outside every entry
            Rect q = RandomRect(rng);
            if (kind >= 95) q = {q.min_x, q.min_y, q.max_x + 300, q.max_y + 300};
            ASSERT_EQ(SearchAll(tree, q), BruteForce(entries, q));
            ++queries;
        }
        deepest = std::max(deepest, tree.RootLevel());
        if (step % 250 == 0) CheckTree(tree, entries);
    }
    CheckTree(tree, entries);
    EXPECT_GT(queries, 2000);
    EXPECT_GE(deepest, 2) << "the operations never grew a tree of several levels";
    // Emptying the tree entry by entry collapses it back to a leaf root.
    while (!entries.empty()) {
        ASSERT_FALSE(tree.RemoveRect(entries.begin()->second, entries.begin()->first));
        entries.erase(entries.begin());
    }
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(tree.RootLevel(), 0);
}

TEST(RTree, RemovingAnAbsentEntryReportsItAndChangesNothing) {
    Tree tree;
    std::map<int32_t, Rect> entries;
    for (int32_t i = 0; i < 20; ++i) {
        entries[i] = {i * 10, 0, i * 10 + 5, 5};
        tree.InsertRect(entries[i], i);
    }
    EXPECT_TRUE(tree.RemoveRect({0, 0, 5, 5}, 99)) << "unknown payload";
    EXPECT_TRUE(tree.RemoveRect({500, 500, 505, 505}, 3)) << "right payload, rectangle elsewhere";
    CheckTree(tree, entries);
    // Any rectangle overlapping the entry's branches finds it: the root's
    // cover reaches every entry.
    EXPECT_FALSE(tree.RemoveRect(Tree::NodeCover(tree.Root()), 3));
    entries.erase(3);
    CheckTree(tree, entries);
}

TEST(RTree, QuadraticSplitFollowsTheGreedyChoiceAndKeepsBufferOrder) {
    // Six entries fill the root leaf; the seventh splits it. The far corners
    // 0 and 6 waste the most area together and seed the groups. Then each
    // round moves the entry with the strongest preference: 1 and 3 (near 0),
    // then 4 and 5, which by then cost group 0 less than group 1, and group 0
    // stops at five entries, leaving 2 to group 1.
    Tree tree;
    const Rect rects[7] = {
        {0, 0, 1, 1},       {2, 0, 3, 1},       {100, 100, 101, 101}, {0, 2, 1, 3},
        {98, 100, 99, 101}, {100, 98, 101, 99}, {200, 200, 201, 201},
    };
    for (int32_t i = 0; i < 7; ++i)
        tree.InsertRect(rects[i], i);
    ASSERT_EQ(tree.RootLevel(), 1);
    ASSERT_EQ(tree.Root()->count, 2);
    auto payloads = [](const Node* n) {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < n->count; ++i)
            ids.push_back(n->branch[i].data);
        return ids;
    };
    // The old node keeps group 0, the new one takes group 1, in buffer order.
    EXPECT_EQ(payloads(tree.Root()->branch[0].child), (std::vector<int32_t>{0, 1, 3, 4, 5}));
    EXPECT_EQ(payloads(tree.Root()->branch[1].child), (std::vector<int32_t>{2, 6}));
    EXPECT_EQ(tree.Root()->branch[0].rect, (Rect{0, 0, 101, 101}));
    EXPECT_EQ(tree.Root()->branch[1].rect, (Rect{100, 100, 201, 201}));
}

TEST(RTree, SplitKeepsTheMinimumFillWhenOneGroupAttractsEverything) {
    // Five entries crowd one corner and two sit apart: the crowded group
    // stops at five, so each leaf keeps at least two entries.
    Tree tree;
    const Rect rects[7] = {{0, 0, 0, 0},
                           {1, 0, 1, 0},
                           {0, 1, 0, 1},
                           {1, 1, 1, 1},
                           {2, 2, 2, 2},
                           {3, 3, 3, 3},
                           {1000, 1000, 1000, 1000}};
    std::map<int32_t, Rect> entries;
    for (int32_t i = 0; i < 7; ++i) {
        tree.InsertRect(rects[i], i);
        entries[i] = rects[i];
    }
    CheckTree(tree, entries);
    EXPECT_EQ(tree.Root()->branch[0].child->count + tree.Root()->branch[1].child->count, 7);
}

TEST(RTree, SearchStopsAtTheFirstRefusalAndCountsIt) {
    Tree tree;
    for (int32_t i = 0; i < 50; ++i)
        tree.InsertRect({i, i, i + 2, i + 2}, i);
    int32_t calls = 0;
    bool completed = true;
    const int32_t visited = tree.Search(
        {0, 0, 100, 100}, [&](int32_t) { return ++calls < 3; }, &completed);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(visited, 3);
    EXPECT_FALSE(completed);
    EXPECT_EQ(tree.Search(
                  {0, 0, 100, 100}, [](int32_t) { return true; }, &completed),
              50);
    EXPECT_TRUE(completed);
    // Edges are inclusive: touching corners overlap, a one-pixel gap does not.
    EXPECT_EQ(SearchAll(tree, {51, 51, 60, 60}), (std::set<int32_t>{49}));
    EXPECT_EQ(SearchAll(tree, {52, 52, 60, 60}), (std::set<int32_t>{}));
    EXPECT_EQ(SearchAll(tree, {-5, -5, -1, -1}), (std::set<int32_t>{}));
}

TEST(RTree, SegmentSearchSkipsEntriesFarFromTheSegment) {
    Tree tree;
    for (int32_t i = 0; i < 30; ++i)
        tree.InsertRect({i * 20, 0, i * 20 + 4, 4}, i);
    std::set<int32_t> found;
    tree.SearchSegment(0, 2, 100, 2, [&](int32_t id) { return found.insert(id).second; });
    EXPECT_EQ(found, (std::set<int32_t>{0, 1, 2, 3, 4, 5}));
    found.clear();
    tree.SearchSegment(0, 50, 600, 50, [&](int32_t id) { return found.insert(id).second; });
    EXPECT_TRUE(found.empty());
}

TEST(RTree, FreedNodesAreReusedBeforeNewBlocks) {
    Tree tree;
    std::vector<Rect> rects;
    std::mt19937 rng(3);
    for (int32_t i = 0; i < 3000; ++i)
        rects.push_back(RandomRect(rng));
    int32_t blocks_after_first_round = 0;
    for (int round = 0; round < 3; ++round) {
        for (int32_t i = 0; i < 3000; ++i)
            tree.InsertRect(rects[i], i);
        for (int32_t i = 0; i < 3000; ++i)
            ASSERT_FALSE(tree.RemoveRect(rects[i], i));
        ASSERT_TRUE(tree.IsEmpty());
        if (round == 0) blocks_after_first_round = tree.NodeBlockCount();
        EXPECT_EQ(tree.NodeBlockCount(), blocks_after_first_round) << "round " << round;
    }
    EXPECT_GE(blocks_after_first_round, 1);
}

} // namespace
