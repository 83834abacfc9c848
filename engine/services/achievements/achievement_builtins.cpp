/*
 * Script calls for achievements and cloud saves, plus two entry points that are not builtins: one
 * turns a finished cloud request into a result map, the other runs queued callback scripts. Most
 * of the builtins read or check their arguments and answer a fixed value; the two cloud saves
 * answer 0 when refused and a fresh request id otherwise. Nothing ties an id to its later result
 * except the "id" entry of the map. Callback scripts share one queue, which is read under a lock.
 * Achievements_InitFunctions registers the table and then loads the journal, in that order.
 */
#include "engine/services/achievements/achievement_builtins.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/object/script.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/mutex.h"
#include "engine/core/value/owned_value.h"
#include "engine/ds/ds_services.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/async/async_requests.h"
#include "engine/services/achievements/achievement_journal.h"

// PlatformCallbacks_Process takes any negative value, not just -1, as no queue.
int32_t g_PlatformCallbackQueue = -1;

namespace {

// A boolean counts as a number here, so (text, true) is a good post; the kind test in
// PlatformCallbacks_Process does not accept booleans.
bool IsNumber(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return true;
    default:
        return false;
    }
}

// Exactly (text, number); otherwise reported, not fatal.
bool PostArgumentsGood(int argc, const RValue* args) {
    // The count comes first because the kind test below reads args[0] and args[1], which a shorter
    // call would not have.
    if (argc != 2) {
        Error_ShowWithCallStack("Illegal argument count", false);
        return false;
    }
    if (args[0].Kind() != VALUE_STRING || !IsNumber(args[1])) {
        Error_ShowWithCallStack("Illegal argument type", false);
        return false;
    }
    return true;
}

// Exactly two arguments, at least one of them text.
bool CloudArgumentsGood(int argc, const RValue* args) {
    if (argc != 2) {
        Error_ShowWithCallStack("Illegal argument count", false);
        return false;
    }
    // Refused only when neither argument is text: ("a", 5) and (5, "a") both pass, so a caller
    // learns nothing here about which position holds the text.
    if (args[0].Kind() != VALUE_STRING && args[1].Kind() != VALUE_STRING) {
        Error_ShowWithCallStack("Illegal argument type", false);
        return false;
    }
    return true;
}

// The values are dropped; only the getter's own handling of each argument matters. The last
// parameter is a count, not an end index: (args, 1, 3) reads arguments 1, 2 and 3. argc is not
// consulted, so the caller must know that they exist.
void ReadInts(const RValue* args, int from, int count) {
    for (int i = from; i < from + count; ++i)
        QbGetInt32(args, i);
}

// A local static is built on the first call, so the lock does not depend on the order in which
// global objects of different files are constructed.
Mutex& CallbackLock() {
    static Mutex lock("comszalcallbacks");
    return lock;
}

// The header names the same table file for its declarations, so rows and declared functions come
// from one list.
const BuiltinRow kAchievementBuiltinRows[] = {
#include "engine/services/achievements/achievement_builtin_table.inc"
};

} // namespace

void F_AchievementAvailable(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Achievements_Available() ? 1 : 0);
}

// The platform posts are absent here: a post is checked and dropped.
void F_AchievementPost(ZR_BUILTIN_ARGS) {
    // Stored before the check, whose answer is ignored: a good and a bad post both give 0, and
    // differ only in the error report.
    RValue_SetReal(&result, 0);
    PostArgumentsGood(argc, args);
}

void F_AchievementPostScore(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    PostArgumentsGood(argc, args);
}

void F_AchievementIncrement(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    PostArgumentsGood(argc, args);
}

void F_AchievementEvent(ZR_BUILTIN_ARGS) {
    g_OutputConsole->Output("Calling F_Quenby_AchievementEvent\n");
    RValue_SetReal(&result, 0);
    QbGetString(args, 0);
}

// The result stays as the caller passed it.
void F_AchievementPlatformOnly(ZR_BUILTIN_ARGS) {}

// Declared with two arguments; a third, when given, is read too.
void F_AchievementShow(ZR_BUILTIN_ARGS) {
    QbGetInt32(args, 0);
    QbGetString(args, 1);
    // The optional argument is read only after argc shows that it is there.
    if (argc > 2) QbGetInt32(args, 2);
}

void F_AchievementLoadLeaderboard(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    QbGetString(args, 0);
    ReadInts(args, 1, 3);
}

void F_AchievementLoadProgress(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
}

void F_AchievementSendChallenge(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    QbGetString(args, 0);
    QbGetString(args, 1);
    // Reads arguments 2 and 3, which leaves the closing text at index 4.
    ReadInts(args, 2, 2);
    QbGetString(args, 4);
}

void F_AchievementChallengeNotifications(ZR_BUILTIN_ARGS) {
    ReadInts(args, 0, 3);
}

void F_AchievementGetInfo(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    QbGetString(args, 0);
}

void F_AchievementGetPic(ZR_BUILTIN_ARGS) {
    QbGetString(args, 0);
}

void F_CloudStringSave(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    if (!CloudArgumentsGood(argc, args)) return;
    // The id is drawn only after the check, so a refused call uses up none and keeps the 0 stored
    // above.
    RValue_SetReal(&result, Async_NextId());
}

void F_CloudFileSave(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    if (!CloudArgumentsGood(argc, args)) return;
    const char* name = QbGetString(args, 0);
    std::string path;
    // The save area is asked first, so a save file hides a bundled file of the same name. If
    // neither has it, path stays empty and the call ends with 0.
    if (LoadSave_SaveFileExists(name))
        path = LoadSave_GetSaveFileName(name);
    else if (LoadSave_BundleFileExists(name))
        path = LoadSave_GetBundleFileName(name);
    if (path.empty()) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    std::string contents;
    // The read serves as a test that the file can be opened: contents is dropped on return, and
    // only success decides whether an id is given.
    if (!LoadSave_ReadWholeFile(path, &contents)) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    RValue_SetReal(&result, Async_NextId());
}

void F_CloudSynchronise(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Async_NextId());
}

// The context must really be an AsyncRequest, since the static cast does not check it. A null
// receive buffer is treated as empty text of size 0.
int32_t Cloud_AsyncResult(HTTP_REQ_CONTEXT* context, void*, int32_t* map_id) {
    auto* request = static_cast<AsyncRequest*>(context);
    const char* buffer = request->receive_buffer != nullptr ? request->receive_buffer : "";
    const int32_t size = request->receive_buffer != nullptr ? request->receive_size : 0;
    // Clamped to the buffer, so neither slice can run outside it. With size 10 and 4 bytes
    // received, first takes bytes 0 to 3 and second bytes 4 to 9; a count of 12 becomes 10 and
    // leaves no second part.
    const int32_t received = std::max(0, std::min(request->bytes_received, size));
    const std::string first(buffer, size_t(received));
    const bool has_second = size > received;
    const std::string second =
        has_second ? std::string(buffer + received, size_t(size - received)) : std::string();
    g_OutputConsole->Output("CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %s.\n",
                            size, request->bytes_received, first.c_str());
    const int32_t status = request->http_status;
    // Status picks the texts: -1 gives only the error, 0 gives the result and the description, 200
    // gives only the description. The pointers lead into first and second, so both strings must
    // live until the map is built.
    const char* error = status < 0 && has_second ? second.c_str() : nullptr;
    const char* text = status == 0 && has_second ? second.c_str() : nullptr;
    const char* description = status >= 0 ? first.c_str() : nullptr;
    *map_id = DsMap_CreateFromPairs({{"id", double(request->id), nullptr},
                                     {"errorString", 0, error},
                                     {"resultString", 0, text},
                                     {"status", double(status), nullptr},
                                     {"description", 0, description}});
    return kCloudEventSubtype;
}

void PlatformCallbacks_Process() {
    // Held for the whole pass, scripts included.
    MutexGuard guard(CallbackLock());
    if (g_PlatformCallbackQueue < 0) return;
    // The size is asked again on each turn, so an entry queued by a running script is handled in
    // the same pass.
    while (DsQueue_Size(g_PlatformCallbackQueue) > 0) {
        RValue script;
        DsQueue_Dequeue(g_PlatformCallbackQueue, &script);
        const bool number =
            script.Kind() == VALUE_REAL || script.Kind() == VALUE_INT32 || script.Kind() == VALUE_INT64;
        const int32_t index = number ? QbGetInt32(&script, 0) : -1;
        RValue_Free(&script);
        if (index < 0) continue;
        RValue count_value;
        DsQueue_Dequeue(g_PlatformCallbackQueue, &count_value);
        // A negative count becomes 0; converted to size_t as it is, it would ask for an enormous
        // vector.
        const int32_t count = std::max(0, QbGetInt32(&count_value, 0));
        RValue_Free(&count_value);
        std::vector<OwnedValue> arguments(static_cast<size_t>(count));
        // Filled in queue order: the entries 7, 2, "a", 5 run script 7 with "a" as argument 0 and
        // 5 as argument 1.
        for (OwnedValue& a : arguments)
            DsQueue_Dequeue(g_PlatformCallbackQueue, &a.Value());
        RValue result;
        if (!Script_Perform(index, nullptr, nullptr, count, &result, OwnedValue_Array(arguments)))
            Error_ShowWithCallStack(Error_LastMessage().c_str(), false);
        // Freed after success and failure alike; a callback's return value is not used.
        RValue_Free(&result);
    }
}

void Achievements_InitFunctions() {
    Builtins_RegisterRows(kAchievementBuiltinRows);
    // Must come before the read, which does nothing when the journal already holds records.
    AchievementCache_Clear();
    AchievementCache_Read();
    Achievements_Init();
}
