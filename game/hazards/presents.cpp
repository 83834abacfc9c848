// Presents: harmless enemies collected by a stomp, known by a key made of
// their position and room. A global of the key's name says whether the
// present was collected; global.present_list lists every key met, for the
// save files. Collecting happens in the actor scripts (hurt, die) and the
// talking character's events; a present's own code is its Create.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr double kPresentTalkSound = 9;
constexpr double kMegaPresentMark = -4; // the talk event's mark of a mega present

} // namespace

// The key is "got" x "_" y "_" room name. A present met for the first time
// gets its global (0) and joins the list; a collected one removes itself at
// once (the event still runs to its end); a known key missing from the list
// joins it.
ZAL_EVENT(zal_Object_oPresent_Create_0) {
    e.event_inherited();
    e.var(kVar_hurtful) = 0;
    e.var(kVar_talksound) = kPresentTalkSound;
    e.var(kVar_key) = Value("got") + e.call(kBuiltin_string, e.bvar(kBuiltinVar_x)) + "_" +
                      e.call(kBuiltin_string, e.bvar(kBuiltinVar_y)) + "_" +
                      e.call(kBuiltin_room_get_name, e.bvar(kBuiltinVar_room));
    Value key = e.var(kVar_key);
    Value list = e.global(kVar_present_list);
    if (!e.call(kBuiltin_variable_global_exists, key).truth()) {
        e.call(kBuiltin_variable_global_set, key, 0);
        e.call(kBuiltin_ds_list_add, list, key);
        return;
    }
    if (e.call(kBuiltin_variable_global_get, key).truth()) zal::instance_destroy(e);
    if (e.call(kBuiltin_ds_list_find_index, list, key) == -1) e.call(kBuiltin_ds_list_add, list, key);
}

ZAL_EVENT(zal_Object_oMegaPresent_Create_0) {
    e.event_inherited();
    e.var(kVar_talksound) = kMegaPresentMark;
}
