// The "resource" object: the name of every resource of the loaded game mapped
// to its index.
#include <string>

#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/gfx/shaders/shaders.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"
#include "engine/script/array/native_accessors.h"
#include "engine/script/library/core_objects.h"
#include "engine/script/object/js_object.h"

namespace {

// One row of callbacks per resource kind. JS_BuildResourceObject walks the indices from 0 up to
// count() and asks exists before name, so name is called just for indices that are in use.
struct ResourceKind {
    int32_t (*count)();
    bool (*exists)(int32_t index);
    std::string (*name)(int32_t index);
};

// In the order of definition: a later kind's name takes the place of an
// earlier kind's.
const ResourceKind kResourceKinds[] = {
    {[] { return g_ObjectCount; }, Object_Exists, Object_Name},
    {[] { return g_Sprites->Count(); }, [](int32_t i) { return g_Sprites->Exists(i); },
     [](int32_t i) { return g_Sprites->Name(i); }},
    {[] { return g_Sounds->Count(); }, [](int32_t i) { return g_Sounds->Exists(i); },
     [](int32_t i) { return g_Sounds->Name(i); }},
    {[] { return g_Sounds->AudioCount(); }, [](int32_t i) { return g_Sounds->AudioIsValidSound(i); },
     [](int32_t i) { return g_Sounds->AudioName(i); }},
    {Background_Number, Background_Exists, Background_Name},
    {Path_Number, Path_Exists, [](int32_t i) { return std::string(Path_Name(i)); }},
    {Font_Number, Font_Exists, Font_Name},
    {TimeLine_Number, TimeLine_Exists, TimeLine_Name},
    {Script_Number, Script_Exists, Script_GetName},
    {Room_Number, Room_Exists, [](int32_t i) { return std::string(Room_Name(i)); }},
    {Shader_Count, Shader_Exists,
     [](int32_t i) {
         // A shader without an entry or without a name yields "", because building a std::string
         // from a null pointer is undefined.
         const CShader* shader = Shader_Get(i);
         return std::string(shader != nullptr && shader->name != nullptr ? shader->name : "");
     }},
};

} // namespace

void JS_BuildResourceObject() {
    // Without a global object or an object prototype nothing is built and no "resource" member is
    // bound, so both have to be in place before this runs.
    if (g_GlobalObject == nullptr || g_JSWellKnown.object_prototype == nullptr) return;
    QbObjectBase* resources = JS_AllocPlainObject();
    // The new object hangs on nothing the collector can reach until the last store below, so it is
    // rooted while the loop adds members.
    RootStackScope keep(g_GCEnabled ? resources : nullptr);
    for (const ResourceKind& kind : kResourceKinds) {
        const int32_t count = kind.count();
        for (int32_t i = 0; i < count; ++i) {
            // Numbering may have gaps; a skipped index leaves the later ones unchanged, as the
            // loop variable itself is what gets stored.
            if (!kind.exists(i)) continue;
            const std::string name = kind.name(i);
            // The value is the index within its own kind, so a sprite and a sound that both have
            // index 0 each map to 0.
            const RValue index = RValue::Real(double(i));
            JS_StoreOwnProperty(resources, name.c_str(), &index, kJSAttrEnumerable);
        }
    }
    const RValue held = RValue::Object(resources);
    JS_StoreOwnProperty(g_GlobalObject, "resource", &held, kJSAttrEnumerable);
}
