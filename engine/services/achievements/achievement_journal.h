// The achievement journal: posts that must survive a restart, held in order
// and mirrored in the save area's "playerachievementcache.dat" (records back
// to back: little-endian int32 kind, the zero-terminated name, the
// little-endian 32-bit value; no header). A per-frame drain posts the head
// record while the achievement service is available and removes it when
// the service reports success, or moves it to the tail and waits 600 frames
// on failure. This platform has no achievement service: the journal is
// read and rewritten but never drained. Main thread, apart from the
// completion report, which takes the journal's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kAchievementCacheLimit = 2048; // a record is refused above this count
constexpr int32_t kAchievementBackOffFrames = 600;
constexpr const char* kAchievementCacheFile = "achievementcache.dat";
constexpr const char* kAchievementCachePrefix = "player";

struct AchievementRecord {
    int32_t kind = 0; // 1 posted with its value; 2 or 3 without; others dropped
    std::string name;
    uint32_t value = 0; // kept bit for bit
};

enum class AchievementDrain { kIdle = 0, kWaiting = 1, kSucceeded = 2, kFailed = 3, kBackOff = 4 };

// The platform's journal posts; unset posts nothing.
struct AchievementPlatformHooks {
    void (*post)(int32_t kind, const char* name,
                 const uint32_t* value) = nullptr; // value null for kinds 2, 3
};
extern AchievementPlatformHooks g_AchievementPlatformHooks;

// Appends a record and rewrites the file; false (nothing kept) while more
// than 2048 records are held.
bool AchievementCache_Add(int32_t kind, const char* name, uint32_t value);
// Rewrites the file from the journal; an empty journal writes nothing.
void AchievementCache_Write();
// Reads the file into an empty journal (each record added as above). A
// record cut short at the end of the file is dropped.
void AchievementCache_Read();
// One step of the drain (once per frame).
void AchievementCache_Sync();
// The service's answer to the current post (drain states 2 and 3).
void AchievementCache_ReportCompletion(bool succeeded);
// Empties the journal and returns the drain to idle.
void AchievementCache_Clear();
std::vector<AchievementRecord> AchievementCache_Records();
AchievementDrain AchievementCache_DrainState();
// The file's name in the save area.
std::string AchievementCache_FileName();

bool Achievements_Available();
void Achievements_SetAvailable(bool available);
// Start: this platform's service is unavailable.
void Achievements_Init();
// Shut-down: the file rewritten.
void Achievements_Shutdown();
