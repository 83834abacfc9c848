// Bindings of the layer builtins and the family's registration. Each reads
// its arguments, calls the layer manager or the layer commands on the
// target room, and writes its result (the row's default when the room,
// layer or element is missing).
#include "engine/layers/builtins/layer_builtins.h"

#include <cstdarg>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/value_array.h"
#include "engine/ds/direct_calls.h"
#include "engine/layers/builtins/layer_builtin_support.h"
#include "engine/layers/room_layers/layer_commands.h"
#include "engine/runner/rooms/room.h"

// Lets scripts find, create, change and destroy the layers of the target room and inspect or move
// the elements on them. A typical binding writes its default result, checks the argument count,
// resolves a layer or element, and only then acts, so each failure can simply return. Some failed
// lookups are quiet, some print a console line and some raise a non-fatal script error. The target
// room number and the forced draw depth are globals that persist between calls. The array and
// argument-count helpers here also serve the camera bindings.
#define ZR_BUILTIN_TABLE "engine/layers/builtins/layer_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

// ---- Shared helpers ---------------------------------------------------------------------

void SetNumberArray(RValue& result, const std::vector<double>& values) {
    // Starts with an empty array, so an empty list still replaces the old result with an array.
    // For three values the loop then writes indices 2, 1 and 0.
    Array_CreateReals(&result, 0);
    // Written from the end, so the row grows once.
    for (size_t i = values.size(); i-- > 0;)
        RValue_SetReal(Array_GetWritableElement(&result, int32_t(i)), values[i]);
}

// With no ids the flag decides between an array holding -1 and an array of length 0. Every int32_t
// fits in a double exactly, so ids survive the conversion.
void SetIdArray(RValue& result, const std::vector<int32_t>& ids, bool minus_one_when_empty) {
    std::vector<double> values(ids.begin(), ids.end());
    if (values.empty() && minus_one_when_empty) values.push_back(-1);
    SetNumberArray(result, values);
}

// The text goes out as formatted and no line break is added here, which is why the callers'
// messages end in one.
void LayerBuiltin_NotFound(const char* format, ...) {
    va_list args;
    va_start(args, format);
    g_DebugConsole->OutputV(format, args);
    va_end(args);
}

// Passing false lets execution go on after the report, so the calling builtin has to return by
// itself.
void LayerBuiltin_CountError(const char* message) {
    Error_Show(message, false);
}

namespace {

// The bounds of a row are optional, and __VA_OPT__ adds the comma only when they are given. A row
// with just a name and message keeps kDeclared in both bounds; one ending in 1, 2 gets least 1 and
// most 2.
#define ZR_COUNT_MESSAGE(name, message, ...) {name, message __VA_OPT__(, __VA_ARGS__)},
const LayerCountMessage kCountMessages[] = {
#include "engine/layers/builtins/layer_count_message_table.inc"
};
#undef ZR_COUNT_MESSAGE

} // namespace

const LayerCountMessage* LayerBuiltin_FindCountMessage(const char* name) {
    // Built on the first call and kept. The keys and pointers refer to rows of kCountMessages,
    // which lives as long as the program, so nothing is copied. If a name occurs twice, emplace
    // keeps the first row.
    static const std::unordered_map<std::string_view, const LayerCountMessage*> by_name = [] {
        std::unordered_map<std::string_view, const LayerCountMessage*> map;
        for (const LayerCountMessage& row : kCountMessages)
            map.emplace(row.name, &row);
        return map;
    }();
    // A null name is searched for as an empty one, because a string_view must not be built from a
    // null pointer.
    auto it = by_name.find(name != nullptr ? name : "");
    return it != by_name.end() ? it->second : nullptr;
}

int32_t LayerBuiltin_CountMessageRowCount() {
    return int32_t(std::size(kCountMessages));
}

bool LayerBuiltin_CountOk(int argc) {
    const BuiltinFunctionEntry* row = Builtin_CurrentRow();
    // The declared count passes before any rule is looked up, so it is accepted even when it lies
    // outside the rule's range.
    if (row == nullptr || argc == row->argument_count) return true;
    const LayerCountMessage* rule = LayerBuiltin_FindCountMessage(row->name.c_str());
    // A builtin without a message row allows only its declared count and gets a general message
    // made from its name.
    if (rule == nullptr) {
        const std::string message = row->name + "() - wrong number of arguments";
        LayerBuiltin_CountError(message.c_str());
        return false;
    }
    // With least 1 and most -1, three arguments pass and none fails. The kDeclared test is
    // essential: both bounds are then -2, so argc >= least and most < 0 would hold for any count.
    if (rule->least != LayerCountMessage::kDeclared && argc >= rule->least &&
        (rule->most < 0 || argc <= rule->most))
        return true;
    LayerBuiltin_CountError(rule->message);
    return false;
}

namespace {

// Asked for anew on each use rather than cached, so a change of target room takes effect at the
// next lookup. The room can be null.
CRoom* Target() {
    return CLayerManager::GetTargetRoom();
}

// The layer of argument 0, or null after the console message (when given).
CLayer* FindLayer(const RValue* args, const char* not_found) {
    CLayer* layer = LayerArg(Target(), args, 0);
    // The message is passed as data to "%s", so a percent sign in it would not be read as a
    // format. A null message makes the lookup quiet.
    if (layer == nullptr && not_found != nullptr) LayerBuiltin_NotFound("%s", not_found);
    return layer;
}

} // namespace

// ---- Lookups ------------------------------------------------------------------------------

void F_LayerGetId(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // Goes straight to the name lookup instead of FindLayer, so the argument is read as a name and
    // not as a layer id.
    CLayer* layer = CLayerManager::GetLayerFromName(Target(), QbGetString(args, 0));
    QbSetReal(result, layer != nullptr ? layer->id : -1);
}

void F_LayerGetIdAtDepth(ZR_BUILTIN_ARGS) {
    // Even a wrong count gives an array holding -1 rather than a plain number, so the result has
    // the same shape on every path.
    if (!LayerBuiltin_CountOk(argc)) {
        SetIdArray(result, {}, true);
        return;
    }
    // No layer at that depth also gives an array holding -1, so a script has to check the first
    // entry before using it as an id.
    SetIdArray(result, Layers_UnmanagedIdsAtDepth(Target(), QbGetInt32(args, 0)), true);
}

void F_LayerGetDepth(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayer* layer = FindLayer(args, "layer_get_depth() - layer not found in current room\n"))
        QbSetReal(result, layer->depth);
}

void F_LayerExists(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    if (!LayerBuiltin_CountOk(argc)) return;
    // A missing layer is a normal answer here, so the lookup prints nothing.
    QbSetReal(result, FindLayer(args, nullptr) != nullptr ? 1 : 0);
}

void F_LayerGetAll(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // A room with no ids to list gives an empty array, while a missing room leaves the -1.
    if (Target() != nullptr) SetIdArray(result, Layers_UnmanagedIds(Target()), false);
}

void F_LayerGetAllElements(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayer* layer = FindLayer(args, "layer_get_all_elements() - can't find specified layer\n"))
        SetIdArray(result, Layers_ElementIds(layer), false);
}

void F_LayerGetName(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // A layer without a name gives an empty string and a missing layer the number -1, which keeps
    // the two cases apart.
    if (CLayer* layer = FindLayer(args, nullptr))
        RValue_SetString(&result, layer->name.set ? layer->name.text.c_str() : "");
}

// ---- Layers -------------------------------------------------------------------------------

void F_LayerCreate(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    const int32_t depth = QbGetInt32(args, 0);
    // A null pointer, not an empty string, tells Layers_Create that the script gave no name.
    const char* name = argc > 1 ? QbGetString(args, 1) : nullptr;
    CLayer* layer = Layers_Create(Target(), depth, name);
    if (layer == nullptr) {
        LayerBuiltin_CountError("layer_create() - can't create layer");
        return;
    }
    QbSetReal(result, layer->id);
}

void F_LayerDestroy(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // The script may name the layer by string or id, but DestroyLayer takes an id, hence the
    // lookup first. The layer pointer must not be used after this call.
    if (CLayer* layer = FindLayer(args, "layer_destroy() - layer not found in current room\n"))
        CLayerManager::DestroyLayer(Target(), layer->id);
}

void F_LayerDestroyInstances(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayer* layer = FindLayer(args, "layer_destroy_instances() - can't find specified layer\n"))
        Layers_DestroyInstances(Target(), layer);
}

void F_LayerAddInstance(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // The lookup is quiet because a missing layer is raised as a script error just below; a
    // message here would report it twice.
    CLayer* layer = FindLayer(args, nullptr);
    if (layer == nullptr) {
        LayerBuiltin_CountError("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    if (!Layers_AddInstance(Target(), layer, QbGetInt32(args, 1)))
        LayerBuiltin_CountError("layer_add_instance() - could not find specified instance");
}

void F_LayerHasInstance(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayer* layer =
        FindLayer(args, "layer_has_instance() - could not find specified layer in current room\n");
    if (layer == nullptr) return;
    const int32_t value = QbGetInt32(args, 1);
    // Values from kInstanceIdBase up are taken as instance ids and have to name an existing
    // instance; otherwise the result stays -1 rather than 0. Smaller values skip this test and go
    // to Layers_HasInstance as they are.
    if (value >= kInstanceIdBase && Instance_FindById(value) == nullptr) {
        LayerBuiltin_NotFound("layer_has_instance() - could not find specified instance\n");
        return;
    }
    QbSetReal(result, Layers_HasInstance(layer, value));
}

void F_LayerSetVisible(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayer* layer =
            FindLayer(args, "layer_set_visible() - could not find specified layer in current room\n"))
        layer->visible = QbGetBool(args, 1);
}

void F_LayerGetVisible(ZR_BUILTIN_ARGS) {
    // The default is 0, so a missing layer reads as not visible, with a console line to tell it
    // from a hidden one.
    QbSetReal(result, 0);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayer* layer =
            FindLayer(args, "layer_get_visible() - could not find specified layer in current room\n"))
        QbSetReal(result, layer->visible ? 1 : 0);
}

// Setters leave -1 and getters default to 0. Lookups are quiet, so a getter's 0 can mean either a
// missing layer or a field that is really 0.
#define LAYER_FLOAT_FIELD(Setter, Getter, field)                                                             \
    void Setter(ZR_BUILTIN_ARGS) {                                                                           \
        QbSetReal(result, -1);                                                                               \
        if (!LayerBuiltin_CountOk(argc)) return;                                                             \
        if (CLayer* layer = FindLayer(args, nullptr)) layer->field = QbGetFloat(args, 1);                    \
    }                                                                                                        \
    void Getter(ZR_BUILTIN_ARGS) {                                                                           \
        QbSetReal(result, 0);                                                                                \
        if (!LayerBuiltin_CountOk(argc)) return;                                                             \
        if (CLayer* layer = FindLayer(args, nullptr)) QbSetReal(result, layer->field);                       \
    }
LAYER_FLOAT_FIELD(F_LayerX, F_LayerGetX, x_offset)
LAYER_FLOAT_FIELD(F_LayerY, F_LayerGetY, y_offset)
LAYER_FLOAT_FIELD(F_LayerHSpeed, F_LayerGetHSpeed, hspeed)
LAYER_FLOAT_FIELD(F_LayerVSpeed, F_LayerGetVSpeed, vspeed)
#undef LAYER_FLOAT_FIELD

void F_LayerScriptBegin(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // Layers_SetScripts takes both scripts together, so the current end script is passed back to
    // keep it unchanged.
    if (CLayer* layer = FindLayer(args, nullptr))
        Layers_SetScripts(layer, QbGetInt32(args, 1), layer->end_script);
}

void F_LayerScriptEnd(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // The begin script is handed back for the same reason; swapping the two arguments would
    // exchange the hooks.
    if (CLayer* layer = FindLayer(args, nullptr))
        Layers_SetScripts(layer, layer->begin_script, QbGetInt32(args, 1));
}

void F_LayerShader(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // Any integer is stored; whether it names a usable shader is not checked here.
    if (CLayer* layer = FindLayer(args, nullptr)) layer->shader = QbGetInt32(args, 1);
}

void F_LayerGetScriptBegin(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayer* layer = FindLayer(args, nullptr)) QbSetReal(result, layer->begin_script);
}

void F_LayerGetScriptEnd(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayer* layer = FindLayer(args, nullptr)) QbSetReal(result, layer->end_script);
}

void F_LayerGetShader(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayer* layer = FindLayer(args, nullptr)) QbSetReal(result, layer->shader);
}

void F_LayerSetTargetRoom(ZR_BUILTIN_ARGS) {
    // The number is stored without checking that such a room exists, and it stays set for later
    // calls until it is changed or reset.
    g_LayerTargetRoom = QbGetInt32(args, 0);
}

void F_LayerGetTargetRoom(ZR_BUILTIN_ARGS) {
    // Reports the stored number itself, so after a reset the script sees -1 and not the id of a
    // room.
    QbSetReal(result, g_LayerTargetRoom);
}

void F_LayerResetTargetRoom(ZR_BUILTIN_ARGS) {
    g_LayerTargetRoom = -1;
}

void F_LayerDepth(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // Unlike visibility, depth is changed through Layers_SetDepth, which is also given the room.
    // Do not replace this with a plain write to the field.
    if (CLayer* layer = FindLayer(args, "layer_depth() - can't find specified layer\n"))
        Layers_SetDepth(Target(), layer, QbGetInt32(args, 1));
}

// ---- Elements -----------------------------------------------------------------------------

void F_LayerGetElementLayer(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CRoom* room = Target();
    if (room == nullptr) {
        LayerBuiltin_NotFound("layer_get_element_layer() - room is invalid\n");
        return;
    }
    // Starts as null so that an element found without an owning layer can be told from one that
    // was not found; each case has its own message.
    CLayer* layer = nullptr;
    if (CLayerManager::GetElementFromID(room, QbGetInt32(args, 0), &layer) == nullptr) {
        LayerBuiltin_NotFound("layer_get_element_layer() - can't find specified element\n");
    } else if (layer == nullptr) {
        LayerBuiltin_NotFound("layer_get_element_layer() - element is not on a valid layer\n");
    } else {
        QbSetReal(result, layer->id);
    }
}

void F_LayerGetElementType(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CRoom* room = Target();
    if (room == nullptr) {
        LayerBuiltin_NotFound("layer_get_element_type() - room is invalid\n");
        return;
    }
    // The result is the numeric value of the element's kind, so renumbering the kinds would change
    // what scripts see.
    if (CLayerElement* e = CLayerManager::GetElementFromID(room, QbGetInt32(args, 0)))
        QbSetReal(result, e->kind);
    else
        LayerBuiltin_NotFound("layer_get_element_type() - can't find specified element\n");
}

void F_LayerElementMove(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CRoom* room = Target();
    if (room == nullptr) {
        LayerBuiltin_NotFound("layer_element_move() - room is invalid\n");
        return;
    }
    // Element and target layer are both resolved in the same room before anything moves, so a
    // failed lookup leaves the element where it was.
    CLayerElement* element = CLayerManager::GetElementFromID(room, QbGetInt32(args, 0));
    if (element == nullptr) {
        LayerBuiltin_NotFound("layer_element_move() - can't find specified element\n");
        return;
    }
    // The target layer is looked up by id only; a layer name is not accepted here as it is in
    // bindings that use FindLayer.
    CLayer* layer = CLayerManager::GetLayerFromID(room, QbGetInt32(args, 1));
    if (layer == nullptr) {
        LayerBuiltin_NotFound("layer_element_move() - can't find target layer\n");
        return;
    }
    CLayerManager::MoveElement(room, element, layer);
}

void F_LayerInstanceGetInstance(ZR_BUILTIN_ARGS) {
    // This binding reports "no instance" as -4, not -1, on every failing path.
    QbSetReal(result, -4);
    if (!LayerBuiltin_CountOk(argc)) return;
    // Null both for an unknown id and for an element of another kind, so a sprite element's id
    // also gives -4.
    CLayerInstanceElement* e = ElementArg<CLayerInstanceElement>(args, 0);
    QbSetReal(result, e != nullptr ? e->instance_id : -4);
}

void F_InstanceActivateLayer(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    if (!LayerBuiltin_CountOk(argc)) return;
    // The result is 0 whether or not the layer was found, and a missing layer is passed over
    // without a message.
    if (CLayer* layer = FindLayer(args, nullptr)) Layers_ActivateInstances(layer);
}

void F_InstanceDeactivateLayer(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayer* layer = FindLayer(args, nullptr)) Layers_DeactivateInstances(layer);
}

void F_LayerForceDrawDepth(ZR_BUILTIN_ARGS) {
    if (!LayerBuiltin_CountOk(argc)) return;
    // The depth is read and passed on even when forcing is switched off, so both arguments matter
    // to the call. No room or layer is looked up.
    Layers_ForceDrawDepth(QbGetBool(args, 0), QbGetInt32(args, 1));
}

void F_LayerIsDrawDepthForced(ZR_BUILTIN_ARGS) {
    QbSetReal(result, g_ForceDrawDepth ? 1 : 0);
}

void F_LayerGetForcedDepth(ZR_BUILTIN_ARGS) {
    // Returns the stored depth even while forcing is off, so it means something only together with
    // F_LayerIsDrawDepthForced.
    QbSetReal(result, g_ForcedDrawDepth);
}

// ---- Registration -------------------------------------------------------------------------

namespace {
// The second expansion of the table named at the top, this time into rows; it stands after the
// bindings it refers to.
const BuiltinRow kLayerBuiltinRows[] = {
#include "engine/layers/builtins/layer_builtin_table.inc"
};
} // namespace

void InitLayerFunctions() {
    // Only the rows are registered here; the argument-count messages are in a separate table,
    // matched by name when a count is wrong.
    Builtins_RegisterRows(kLayerBuiltinRows);
}

int32_t LayerBuiltins_RowCount() {
    return int32_t(std::size(kLayerBuiltinRows));
}
