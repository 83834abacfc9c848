// A Steam client library of our own for the Steam tests: it implements the
// engine's entry-point and interface table (platform/steam/steam_api.h) over
// the plain state below, which a test reaches through the exported
// zal_fake_steam_state() of the same loaded library. Requests that Steam
// answers later queue their results; SteamAPI_RunCallbacks delivers the
// posted callbacks, then the results queued before it was called.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/steam/steam_api.h"

struct FakeSteamEntry {
    SteamId user;
    int32_t score;
    std::vector<int32_t> details;
};

struct FakeSteamItem {
    uint32_t state = 0;
    std::string folder;
    uint64_t size = 0;
    uint64_t downloaded = 0;
    uint64_t total = 0;
};

struct FakeSteamState {
    // The library answers
    bool init_ok = true;
    bool logged_on = true;
    SteamId steam_id = 0x0110000100ABCDEFull;
    uint32_t app_id = 480;
    bool overlay_enabled = true;
    std::string persona = "Heroine";
    std::map<SteamId, std::string> known_names; // others must be fetched first
    int32_t stats_received_result = kSteamResultOk;
    uint64_t stats_game_id = 0; // 0: the application's own
    int32_t store_refusals = 0; // StoreStats answers false this many times
    std::map<std::string, int32_t> int_stats;
    std::map<std::string, float> float_stats;
    std::map<std::string, bool> achievements;
    std::map<std::string, std::vector<FakeSteamEntry>> boards; // ranked best first
    std::map<std::string, std::string> files;
    std::vector<int32_t> share_results; // answers of FileShare in order; then 1
    int32_t publish_result = kSteamResultOk;
    int32_t fail_results = 0; // the next results delivered with I/O failure
    std::vector<SteamPublishedFileId> subscribed;
    std::map<SteamPublishedFileId, FakeSteamItem> items;
    int32_t update_status = 3;
    std::vector<SteamUGCDetails> query_items;
    std::set<uint32_t> undelivered; // query result indices GetQueryUGCResult refuses
    int32_t query_result = kSteamResultOk;
    uint32_t query_total = 0;
    std::map<SteamPublishedFileId, SteamUGCDetails> details;

    // What the engine did
    std::vector<std::string> calls;
    SteamWarningHook warning_hook = nullptr;
    int32_t registered_callbacks = 0;
    int32_t registered_results = 0;

    // Plumbing
    struct Pending {
        SteamAPICall call;
        int32_t id;
        std::vector<uint8_t> bytes;
    };
    std::vector<Pending> results;
    std::vector<Pending> callbacks;
    std::multimap<int32_t, SteamCallbackBase*> listeners;
    std::map<SteamAPICall, SteamCallbackBase*> awaiting;
    SteamAPICall next_call = 1000;
    std::map<std::string, SteamLeaderboardHandle> board_handles;
    std::map<SteamLeaderboardEntries, std::vector<std::pair<int32_t, FakeSteamEntry>>>
        downloads; // rank, entry
    uint64_t next_handle = 5000;

    template <class P> void Post(const P& p) {
        std::vector<uint8_t> bytes(sizeof(P));
        std::memcpy(bytes.data(), &p, sizeof(P));
        callbacks.push_back({0, P::kId, std::move(bytes)});
    }
    template <class P> SteamAPICall Answer(const P& p) {
        std::vector<uint8_t> bytes(sizeof(P));
        std::memcpy(bytes.data(), &p, sizeof(P));
        const SteamAPICall call = next_call++;
        results.push_back({call, P::kId, std::move(bytes)});
        return call;
    }
    bool Called(const std::string& line) const {
        for (const std::string& c : calls)
            if (c == line) return true;
        return false;
    }
    int32_t CountCalls(const std::string& prefix) const {
        int32_t n = 0;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }
};

using FakeSteamStateFn = FakeSteamState* (*)();
