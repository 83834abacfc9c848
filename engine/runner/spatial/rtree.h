// An R-tree over axis-aligned rectangles with a payload per entry: Guttman's
// tree with the quadratic split. Nodes hold at most TMAXNODES and, except the
// root, at least TMINNODES branches. Rectangles are inclusive (min and max
// both belong to it); two rectangles overlap when their closed intervals
// overlap on both axes. Areas are computed in ELEMTYPEREAL.
//
// Every choice among equals is fixed (first branch, first pair, buffer
// order), so the same operations always build the same tree and searches
// meet entries in the same order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/runner/spatial/rtree_node_pool.h"

template <typename DATATYPE, typename ELEMTYPE, typename ELEMTYPEREAL, int TMAXNODES, int TMINNODES>
class RTree {
    static_assert(TMINNODES >= 1 && TMINNODES <= TMAXNODES / 2, "minimum fill must allow a split");

  public:
    struct Rect {
        ELEMTYPE min_x, min_y, max_x, max_y;
        bool operator==(const Rect&) const = default;
    };

    struct Node;
    struct Branch {
        Rect rect;
        Node* child;   // internal nodes
        DATATYPE data; // leaves
    };
    struct Node {
        int32_t count; // 0..TMAXNODES
        int32_t level; // 0 for a leaf, a parent's is its children's + 1
        Branch branch[TMAXNODES];
        bool IsInternal() const { return level > 0; }
        bool IsLeaf() const { return level == 0; }
    };

    RTree() { m_root = NewNode(0); }
    virtual ~RTree() = default; // the pool releases every node at once
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Adds an entry at the leaves.
    void InsertRect(const Rect& rect, const DATATYPE& data) {
        Branch branch{rect, nullptr, data};
        InsertAtLevel(branch, 0);
    }

    // Removes the entry holding `data`, looked for under the branches that
    // overlap `rect`. True when it was not found (nothing changes then).
    bool RemoveRect(const Rect& rect, const DATATYPE& data) {
        m_reinsert.clear();
        if (RemoveRectRec(rect, data, m_root)) return true;
        // Nodes left below the minimum fill give their branches back to the
        // tree at their own level, most recently eliminated first.
        while (!m_reinsert.empty()) {
            Node* node = m_reinsert.back();
            m_reinsert.pop_back();
            for (int32_t i = 0; i < node->count; ++i)
                InsertAtLevel(node->branch[i], node->level);
            m_pool.Free(node);
        }
        if (m_root->count == 1 && m_root->IsInternal()) {
            Node* child = m_root->branch[0].child;
            m_pool.Free(m_root);
            m_root = child;
        }
        return false;
    }

    // Every entry whose rectangle overlaps `rect`, depth first in node order,
    // is counted and passed to visit(data) -> continue?. Returns the number
    // of entries visited; *completed says whether no visit stopped it.
    template <typename Visit>
    int32_t Search(const Rect& rect, Visit&& visit, bool* completed = nullptr) const {
        int32_t found = 0;
        const bool done = SearchRec(m_root, rect, visit, found);
        if (completed != nullptr) *completed = done;
        return found;
    }

    // Entries whose rectangle the segment from (x1, y1) to (x2, y2) may
    // cross, by a broad test on each branch in single precision. Returns the
    // number of entries visited.
    template <typename Visit>
    int32_t SearchSegment(ELEMTYPE x1, ELEMTYPE y1, ELEMTYPE x2, ELEMTYPE y2, Visit&& visit) const {
        Segment s;
        if (x1 >= x2) {
            s.xs = float(x2);
            s.ys = float(y2);
            s.dx = float(x1) - float(x2);
            s.dy = float(y1) - float(y2);
        } else {
            s.xs = float(x1);
            s.ys = float(y1);
            s.dx = float(x2) - float(x1);
            s.dy = float(y2) - float(y1);
        }
        int32_t found = 0;
        SearchSegmentRec(m_root, s, visit, found);
        return found;
    }

    // The smallest rectangle holding every branch of the node.
    static Rect NodeCover(const Node* node) {
        Rect cover = node->branch[0].rect;
        for (int32_t i = 1; i < node->count; ++i)
            cover = Combine(cover, node->branch[i].rect);
        return cover;
    }

    static bool Overlap(const Rect& a, const Rect& b) {
        return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
    }
    static Rect Combine(const Rect& a, const Rect& b) {
        return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
                std::max(a.max_y, b.max_y)};
    }
    static ELEMTYPEREAL Area(const Rect& r) {
        return ELEMTYPEREAL(int64_t(r.max_x) - int64_t(r.min_x)) *
               ELEMTYPEREAL(int64_t(r.max_y) - int64_t(r.min_y));
    }

    const Node* Root() const { return m_root; }
    // Levels below the root: 0 while the root is a leaf.
    int32_t RootLevel() const { return m_root->level; }
    bool IsEmpty() const { return m_root->count == 0; }
    // Blocks of 1024 nodes taken from the system so far.
    int32_t NodeBlockCount() const { return m_pool.BlockCount(); }

  private:
    struct Segment {
        float xs, ys, dx, dy;
    };

    // Branches of an overflowing node plus the new one, and their grouping.
    struct SplitBuffer {
        static constexpr int32_t kTotal = TMAXNODES + 1;
        int32_t partition[kTotal]; // -1 unassigned, else 0 or 1
        int32_t total = kTotal;
        int32_t min_fill = TMINNODES;
        int32_t count[2];
        Rect cover[2];
        ELEMTYPEREAL area[2];
        Branch branch[kTotal];
        Rect cover_all;
        ELEMTYPEREAL cover_all_area;
    };

    Node* NewNode(int32_t level) {
        Node* node = m_pool.Allocate();
        node->level = level;
        return node;
    }

    void InsertAtLevel(const Branch& branch, int32_t level) {
        Node* sibling = nullptr;
        if (!InsertRectRec(branch, m_root, &sibling, level)) return;
        // The root split: a new root one level higher holds both halves.
        Node* root = NewNode(m_root->level + 1);
        Node* added = nullptr;
        AddBranch({NodeCover(m_root), m_root, DATATYPE()}, root, &added);
        AddBranch({NodeCover(sibling), sibling, DATATYPE()}, root, &added);
        m_root = root;
    }

    // True when `node` split; *sibling then holds the new node.
    bool InsertRectRec(const Branch& branch, Node* node, Node** sibling, int32_t level) {
        if (node->level > level) {
            const int32_t index = PickBranch(branch.rect, node);
            Branch& chosen = node->branch[index];
            Node* other = nullptr;
            if (!InsertRectRec(branch, chosen.child, &other, level)) {
                chosen.rect = Combine(branch.rect, chosen.rect);
                return false;
            }
            chosen.rect = NodeCover(chosen.child);
            return AddBranch({NodeCover(other), other, DATATYPE()}, node, sibling);
        }
        return AddBranch(branch, node, sibling);
    }

    // The branch needing the least growth of area to hold rect; among equal
    // growths the smaller area, then the first.
    static int32_t PickBranch(const Rect& rect, const Node* node) {
        int32_t best = 0;
        ELEMTYPEREAL best_growth = 0, best_area = 0;
        for (int32_t i = 0; i < node->count; ++i) {
            const Rect& r = node->branch[i].rect;
            const ELEMTYPEREAL area = Area(r);
            const ELEMTYPEREAL growth = Area(Combine(rect, r)) - area;
            if (i == 0 || growth < best_growth || (growth == best_growth && area < best_area)) {
                best = i;
                best_growth = growth;
                best_area = area;
            }
        }
        return best;
    }

    // Appends the branch, or splits a full node. True when it split.
    bool AddBranch(const Branch& branch, Node* node, Node** sibling) {
        if (node->count < TMAXNODES) {
            node->branch[node->count++] = branch;
            return false;
        }
        SplitNode(node, branch, sibling);
        return true;
    }

    void SplitNode(Node* node, const Branch& branch, Node** sibling) {
        SplitBuffer buffer;
        for (int32_t i = 0; i < TMAXNODES; ++i)
            buffer.branch[i] = node->branch[i];
        buffer.branch[TMAXNODES] = branch;
        buffer.cover_all = buffer.branch[0].rect;
        for (int32_t i = 1; i < SplitBuffer::kTotal; ++i)
            buffer.cover_all = Combine(buffer.cover_all, buffer.branch[i].rect);
        buffer.cover_all_area = Area(buffer.cover_all);

        ChoosePartition(buffer);

        const int32_t level = node->level;
        node->count = 0;
        Node* other = NewNode(level);
        for (int32_t i = 0; i < SplitBuffer::kTotal; ++i) {
            Node* target = buffer.partition[i] == 0 ? node : other;
            target->branch[target->count++] = buffer.branch[i];
        }
        *sibling = other;
    }

    // Quadratic split: the two most wasteful branches together seed the
    // groups; then the branch with the strongest preference joins its group
    // until one group is so full that the rest must go to the other.
    static void ChoosePartition(SplitBuffer& b) {
        for (int32_t i = 0; i < b.total; ++i)
            b.partition[i] = -1;
        b.count[0] = b.count[1] = 0;
        b.area[0] = b.area[1] = 0;
        b.cover[0] = b.cover[1] = Rect{};

        PickSeeds(b);
        const int32_t limit = b.total - b.min_fill;
        while (b.count[0] + b.count[1] < b.total && b.count[0] < limit && b.count[1] < limit) {
            ELEMTYPEREAL biggest = -1;
            int32_t chosen = 0, better_group = 0;
            for (int32_t i = 0; i < b.total; ++i) {
                if (b.partition[i] != -1) continue;
                const Rect& r = b.branch[i].rect;
                const ELEMTYPEREAL growth0 = Area(Combine(r, b.cover[0])) - b.area[0];
                const ELEMTYPEREAL growth1 = Area(Combine(r, b.cover[1])) - b.area[1];
                ELEMTYPEREAL diff = growth1 - growth0;
                int32_t group = 0;
                if (diff < 0) {
                    group = 1;
                    diff = -diff;
                }
                if (diff > biggest) {
                    biggest = diff;
                    chosen = i;
                    better_group = group;
                } else if (diff == biggest && b.count[group] < b.count[better_group]) {
                    chosen = i;
                    better_group = group;
                }
            }
            Classify(chosen, better_group, b);
        }
        if (b.count[0] + b.count[1] < b.total) {
            const int32_t rest = b.count[0] >= limit ? 1 : 0;
            for (int32_t i = 0; i < b.total; ++i)
                if (b.partition[i] == -1) Classify(i, rest, b);
        }
    }

    // The pair wasting the most area when covered together; the first such
    // pair in (i, j) order among equals.
    static void PickSeeds(SplitBuffer& b) {
        ELEMTYPEREAL area[SplitBuffer::kTotal];
        for (int32_t i = 0; i < b.total; ++i)
            area[i] = Area(b.branch[i].rect);
        int32_t seed0 = 0, seed1 = 1;
        ELEMTYPEREAL worst = 0;
        bool first = true;
        for (int32_t i = 0; i < b.total - 1; ++i) {
            for (int32_t j = i + 1; j < b.total; ++j) {
                const ELEMTYPEREAL waste =
                    Area(Combine(b.branch[i].rect, b.branch[j].rect)) - area[i] - area[j];
                if (first || waste > worst) {
                    first = false;
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                }
            }
        }
        Classify(seed0, 0, b);
        Classify(seed1, 1, b);
    }

    static void Classify(int32_t index, int32_t group, SplitBuffer& b) {
        b.partition[index] = group;
        b.cover[group] =
            b.count[group] == 0 ? b.branch[index].rect : Combine(b.branch[index].rect, b.cover[group]);
        b.area[group] = Area(b.cover[group]);
        ++b.count[group];
    }

    // False when the entry was found and removed.
    bool RemoveRectRec(const Rect& rect, const DATATYPE& data, Node* node) {
        if (node->IsInternal()) {
            for (int32_t i = 0; i < node->count; ++i) {
                if (!Overlap(rect, node->branch[i].rect)) continue;
                Node* child = node->branch[i].child;
                if (RemoveRectRec(rect, data, child)) continue;
                if (child->count >= TMINNODES) {
                    node->branch[i].rect = NodeCover(child);
                } else {
                    m_reinsert.push_back(child);
                    DisconnectBranch(node, i);
                }
                return false;
            }
            return true;
        }
        for (int32_t i = 0; i < node->count; ++i) {
            if (node->branch[i].data == data) {
                DisconnectBranch(node, i);
                return false;
            }
        }
        return true;
    }

    // The last branch takes the place of the removed one.
    static void DisconnectBranch(Node* node, int32_t index) {
        node->branch[index] = node->branch[node->count - 1];
        --node->count;
    }

    template <typename Visit>
    static bool SearchRec(const Node* node, const Rect& rect, Visit& visit, int32_t& found) {
        for (int32_t i = 0; i < node->count; ++i) {
            const Branch& b = node->branch[i];
            if (!Overlap(rect, b.rect)) continue;
            if (node->IsInternal()) {
                if (!SearchRec(b.child, rect, visit, found)) return false;
            } else {
                ++found;
                if (!visit(b.data)) return false;
            }
        }
        return true;
    }

    // Whether the segment's bounding range meets the rectangle.
    static bool SegmentRangeMeets(const Segment& s, const Rect& r) {
        const float ye = s.ys + s.dy;
        return !(s.xs >= float(r.max_x) + 1 || float(r.min_x) > s.xs + s.dx ||
                 std::min(s.ys, ye) >= float(r.max_y) + 1 || float(r.min_y) > std::max(s.ys, ye));
    }

    // The test of the segment against an entry: its bounding range, then the
    // segment clipped to the entry's columns, as the instances' own line test
    // clips it (the slope taken as (dy + 1) / (dx + 1)).
    static bool SegmentMayCross(const Segment& s, const Rect& r) {
        if (!SegmentRangeMeets(s, r)) return false;
        const float min_x = float(r.min_x);
        const float min_y = float(r.min_y), max_y = float(r.max_y);
        const float ye = s.ys + s.dy;
        float ya = s.ys, yb = ye, xa = s.xs;
        if (min_x > s.xs) {
            ya = s.ys + (s.dy + 1) / (s.dx + 1) * (min_x - s.xs);
            xa = min_x;
        }
        // Clipped at the right edge of the last column (max x + 1): clipping
        // at max x would drop segments that cross only that column's far part.
        const float after_x = float(r.max_x) + 1;
        if (s.xs + s.dx > after_x) yb = ye + (ye - ya + 1) / (s.xs + s.dx - xa + 1) * (after_x - s.xs - s.dx);
        if (min_y > ya && min_y > yb) return false;
        if (ya >= max_y + 1 && yb >= max_y + 1) return false;
        return true;
    }

    template <typename Visit>
    static bool SearchSegmentRec(const Node* node, const Segment& s, Visit& visit, int32_t& found) {
        for (int32_t i = 0; i < node->count; ++i) {
            const Branch& b = node->branch[i];
            // A node's cover is only tested by range: the clipped test is not
            // monotone (a cover can fail it where one of its entries passes).
            if (node->IsInternal()) {
                if (!SegmentRangeMeets(s, b.rect)) continue;
                if (!SearchSegmentRec(b.child, s, visit, found)) return false;
            } else {
                if (!SegmentMayCross(s, b.rect)) continue;
                ++found;
                if (!visit(b.data)) return false;
            }
        }
        return true;
    }

    RTreeNodePool<Node> m_pool;
    Node* m_root = nullptr;
    std::vector<Node*> m_reinsert; // nodes eliminated by the current removal
};
