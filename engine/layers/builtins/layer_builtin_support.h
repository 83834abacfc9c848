// Argument and result helpers shared by the layer, tilemap and camera
// bindings. Every builtin of these families acts on the target room
// (CLayerManager::GetTargetRoom); a layer argument is a name when it is a
// string (compared ignoring ASCII case), otherwise a layer id.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/value/rvalue.h"
#include "engine/layers/room_layers/layer_manager.h"

inline CLayer* LayerArg(CRoom* room, const RValue* args, int n) {
    if (args[n].Kind() == VALUE_STRING) return CLayerManager::GetLayerFromName(room, QbGetString(args, n));
    return CLayerManager::GetLayerFromID(room, QbGetInt32(args, n));
}

// The element of the target room with the id in argument n, when it is of
// that kind (a background also needs its settings block).
template <typename T> T* ElementArg(const RValue* args, int n) {
    return LayerElement_As<T>(
        CLayerManager::GetElementFromID(CLayerManager::GetTargetRoom(), QbGetInt32(args, n)));
}
inline CLayerBackgroundData* BackgroundArg(const RValue* args, int n) {
    CLayerBackgroundElement* e = ElementArg<CLayerBackgroundElement>(args, n);
    return e != nullptr ? e->data.get() : nullptr;
}

// A one-row array of the numbers (an array holding -1 when empty and asked).
void SetNumberArray(RValue& result, const std::vector<double>& values);
void SetIdArray(RValue& result, const std::vector<int32_t>& ids, bool minus_one_when_empty);

// The console line (printf-style) of a builtin that found nothing.
void LayerBuiltin_NotFound(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A non-fatal script error (the error routine without aborting).
void LayerBuiltin_CountError(const char* message);

// The argument-count rule of a builtin that checks its own count, one row
// of layer_count_message_table.inc: exactly the declared count, or
// least .. most arguments (most -1: no upper limit).
struct LayerCountMessage {
    static constexpr int32_t kDeclared = -2;
    const char* name;
    const char* message;
    int32_t least = kDeclared;
    int32_t most = kDeclared;
};
// The row of a registered name, or null.
const LayerCountMessage* LayerBuiltin_FindCountMessage(const char* name);
int32_t LayerBuiltin_CountMessageRowCount();

// True when the builtin being run was given a count its row allows;
// otherwise its message goes to the error routine (not aborting) and the
// builtin returns with its default result. A builtin called outside the
// table is not checked.
bool LayerBuiltin_CountOk(int argc);
