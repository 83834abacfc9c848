// The `with` statement of compiled code: the block runs once for each
// instance of a target, with self set to that instance and other to the self
// outside the statement. Compiled code writes it as
//
//     WithIterator it;
//     if (With_Begin(&it, &self, &other, target) > 0) {
//         do { body } while (With_Next(&it, &self));
//     }
//     With_End(&it, &self, &other);
//
// Instances of `all` and of an object index are visited in the reverse of
// the order in which they were gathered.
#pragma once

#include <cstdint>

class CInstance;

// Special targets.
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetGlobal = -5;
constexpr int32_t kTargetSelfOrGlobal = -6;
constexpr int32_t kTargetLocal = -7;

struct WithIterator {
    CInstance* saved_self = nullptr;
    CInstance* saved_other = nullptr;
    // [end mark (null), g1 .. gn-1]; null when nothing was gathered.
    CInstance** instances = nullptr;
    // One past the next instance to visit.
    CInstance** cursor = nullptr;
};

// Returns how many instances the body runs for (0 or -1: none) and sets self
// and other for the first visit.
int32_t With_Begin(WithIterator* it, CInstance** self, CInstance** other, int32_t target);
// Moves self to the next instance; false at the end.
bool With_Next(WithIterator* it, CInstance** self);
// Frees the gathered instances and restores self and other.
void With_End(WithIterator* it, CInstance** self, CInstance** other);
