/*
 * Keeps unsent achievement posts in a list, copies them to a save file and hands them one at a
 * time to a platform hook. AchievementCache_Sync is a state machine that takes one step per call:
 * idle posts the head, waiting holds until AchievementCache_ReportCompletion sets the outcome, and
 * a following call removes the record or moves it back and starts a pause. g_Current marks the
 * record being posted and is end() when there is none. Adding, removing and moving a record each
 * rewrite the file.
 */
#include "engine/services/achievements/achievement_journal.h"

#include <cstring>
#include <iterator>
#include <list>

#include "engine/core/system/mutex.h"
#include "engine/io/sandbox/sandbox.h"

AchievementPlatformHooks g_AchievementPlatformHooks;

namespace {

std::list<AchievementRecord> g_Journal;
AchievementDrain g_State = AchievementDrain::kIdle;
// List iterators survive insertions and the removal of other records, so this stays valid while
// new posts are added during a wait.
std::list<AchievementRecord>::iterator g_Current = g_Journal.end();
int32_t g_BackOff = 0;
bool g_Available = false;

Mutex& JournalLock() {
    static Mutex lock("comsachievementcache");
    return lock;
}

// Shifts fix the byte order whatever the machine uses: 600 (0x258) is stored as 58 02 00 00.
void PutU32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(char((v >> (8 * i)) & 0xFF));
}

// The caller must make sure that four bytes exist at this offset. The step through uint8_t stops a
// negative char from spreading its sign into the higher bytes.
uint32_t GetU32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(in[at + size_t(i)])) << (8 * i);
    return v;
}

// The iterator is taken by value because callers pass g_Current itself, which is reset here before
// the erase makes it invalid.
void Remove(std::list<AchievementRecord>::iterator record) {
    if (record == g_Current) g_Current = g_Journal.end();
    g_Journal.erase(record);
    AchievementCache_Write();
}

} // namespace

std::string AchievementCache_FileName() {
    return std::string(kAchievementCachePrefix) + kAchievementCacheFile;
}

bool AchievementCache_Add(int32_t kind, const char* name, uint32_t value) {
    // The test precedes the append, so with 2048 records held one more is still taken and the list
    // can reach 2049.
    if (int32_t(g_Journal.size()) > kAchievementCacheLimit) return false;
    g_Journal.push_back(AchievementRecord{kind, name != nullptr ? name : "", value});
    AchievementCache_Write();
    return true;
}

void AchievementCache_Write() {
    std::string image;
    for (const AchievementRecord& r : g_Journal) {
        PutU32(&image, uint32_t(r.kind));
        // Cut at the first zero byte, because a zero inside the name would end it early on reading
        // and shift the fields after it.
        image.append(r.name.c_str(), std::strlen(r.name.c_str()) + 1);
        PutU32(&image, r.value);
    }
    if (image.empty()) return;
    LoadSave_WriteSaveFile(AchievementCache_FileName(), image.data(), image.size());
}

void AchievementCache_Read() {
    if (!g_Journal.empty()) return;
    std::string file;
    // The whole file is in memory before the first record is added. This matters because each
    // AchievementCache_Add rewrites that same file.
    if (!LoadSave_ReadSaveFile(AchievementCache_FileName(), &file)) return;
    size_t at = 0;
    while (at < file.size()) {
        if (file.size() - at < 4) break;
        const size_t name = at + 4;
        const size_t end = file.find('\0', name);
        // Needs the terminator and four bytes after it. For the name "abc" at offset 0, end is 7,
        // the value starts at 8 and the next record at 12.
        if (end == std::string::npos || file.size() - (end + 1) < 4) break;
        AchievementCache_Add(int32_t(GetU32(file, at)), file.c_str() + name, GetU32(file, end + 1));
        at = end + 5;
    }
}

void AchievementCache_Sync() {
    if (!g_Available || g_Journal.empty()) return;
    MutexGuard guard(JournalLock());
    switch (g_State) {
    case AchievementDrain::kIdle: {
        g_Current = g_Journal.begin();
        // A completion report counts only in this state.
        g_State = AchievementDrain::kWaiting;
        const AchievementRecord& r = *g_Current;
        if (r.kind == 1) {
            if (g_AchievementPlatformHooks.post != nullptr)
                g_AchievementPlatformHooks.post(r.kind, r.name.c_str(), &r.value);
        } else if (r.kind == 2 || r.kind == 3) {
            if (g_AchievementPlatformHooks.post != nullptr)
                g_AchievementPlatformHooks.post(r.kind, r.name.c_str(), nullptr);
        } else {
            // r refers to the record erased here and must not be used afterwards.
            Remove(g_Current);
            g_BackOff = kAchievementBackOffFrames;
            g_State = AchievementDrain::kBackOff;
        }
        break;
    }
    case AchievementDrain::kWaiting:
        break;
    case AchievementDrain::kSucceeded:
        if (g_Current != g_Journal.end()) Remove(g_Current);
        g_State = AchievementDrain::kIdle;
        break;
    case AchievementDrain::kFailed:
        g_BackOff = kAchievementBackOffFrames;
        g_State = AchievementDrain::kBackOff;
        if (g_Current != g_Journal.end()) {
            // Relinks the node without copying it: A, B, C becomes B, C, A, so one failing post
            // does not hold up the others.
            g_Journal.splice(g_Journal.end(), g_Journal, g_Current);
            AchievementCache_Write();
        }
        g_Current = g_Journal.end();
        break;
    case AchievementDrain::kBackOff:
        // After a failure, 600 calls count down to 0, the next returns to idle and the one after
        // that posts again.
        if (g_BackOff > 0)
            --g_BackOff;
        else
            g_State = AchievementDrain::kIdle;
        break;
    }
}

void AchievementCache_ReportCompletion(bool succeeded) {
    MutexGuard guard(JournalLock());
    // A late or repeated report finds another state and is ignored.
    if (g_State == AchievementDrain::kWaiting)
        g_State = succeeded ? AchievementDrain::kSucceeded : AchievementDrain::kFailed;
}

void AchievementCache_Clear() {
    MutexGuard guard(JournalLock());
    g_Journal.clear();
    // Clearing invalidates the old iterator, so it is reset along with the state. The file is left
    // alone, which lets a later read load it.
    g_Current = g_Journal.end();
    g_State = AchievementDrain::kIdle;
    g_BackOff = 0;
}

std::vector<AchievementRecord> AchievementCache_Records() {
    return std::vector<AchievementRecord>(g_Journal.begin(), g_Journal.end());
}

AchievementDrain AchievementCache_DrainState() {
    return g_State;
}

bool Achievements_Available() {
    return g_Available;
}

void Achievements_SetAvailable(bool available) {
    g_Available = available;
}

void Achievements_Init() {
    Achievements_SetAvailable(false);
}

void Achievements_Shutdown() {
    AchievementCache_Write();
}
