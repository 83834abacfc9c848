// The moving enemies: oSlimey and oWigglis swing on a sine path around their
// start point, oFlowerfluff runs round a circle below it. Positions are set
// from the step counter every begin step (never by adding a velocity), so the
// motion does not drift; walls, blocks and the player play no part.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr double kTwoPi = 6.283185307179586;

void SwingCreate(zal::Event& e) {
    e.event_inherited();
    e.var(kVar_vamp) = 0;
    e.var(kVar_hamp) = 0;
    e.var(kVar_vper) = e.bvar(kBuiltinVar_room_speed).get();
    e.var(kVar_hper) = e.bvar(kBuiltinVar_room_speed).get();
    e.var(kVar_stepc) = zal::irandom(e.var(kVar_hper) - 1);
}

// x and y each swing about the start point with their own amplitude and
// period; paused enemies hold position and counter.
void SwingBeginStep(zal::Event& e) {
    e.event_inherited();
    if (e.var(kVar_pause).get().truth()) return;
    e.var(kVar_stepc) += 1;
    Value stepc = e.var(kVar_stepc);
    e.bvar(kBuiltinVar_x) = e.bvar(kBuiltinVar_xstart) +
                            e.var(kVar_hamp) * e.call(kBuiltin_sin, kTwoPi * stepc / e.var(kVar_hper));
    e.bvar(kBuiltinVar_y) = e.bvar(kBuiltinVar_ystart) +
                            e.var(kVar_vamp) * e.call(kBuiltin_sin, kTwoPi * stepc / e.var(kVar_vper));
}

} // namespace

ZAL_EVENT(zal_Object_oSlimey_Create_0) {
    SwingCreate(e);
}

ZAL_EVENT(zal_Object_oSlimey_Step_1) {
    SwingBeginStep(e);
}

ZAL_EVENT(zal_Object_oWigglis_Create_0) {
    SwingCreate(e);
    e.var(kVar_talksound) = 11;
}

ZAL_EVENT(zal_Object_oWigglis_Step_1) {
    SwingBeginStep(e);
}

ZAL_EVENT(zal_Object_oFlowerfluff_Create_0) {
    e.event_inherited();
    e.var(kVar_amp) = 0;
    e.var(kVar_per) = e.bvar(kBuiltinVar_room_speed).get();
    e.var(kVar_stepc) = zal::irandom(e.var(kVar_per) - 1);
    e.var(kVar_xp) = e.bvar(kBuiltinVar_xstart).get();
    e.var(kVar_yp) = e.bvar(kBuiltinVar_ystart) + 24;
    e.var(kVar_talksound) = 12;
}

// One turn every per steps round (xp, yp) at radius amp + 4; adding per - 1
// is a step backwards, anticlockwise on the screen.
ZAL_EVENT(zal_Object_oFlowerfluff_Step_1) {
    e.event_inherited();
    if (e.var(kVar_pause).get().truth()) return;
    e.var(kVar_stepc) += e.var(kVar_per) - 1;
    Value angle = kTwoPi * e.var(kVar_stepc) / e.var(kVar_per);
    Value radius = e.var(kVar_amp) + 4;
    e.bvar(kBuiltinVar_x) = e.var(kVar_xp) + radius * zal::cos(angle);
    e.bvar(kBuiltinVar_y) = e.var(kVar_yp) + radius * e.call(kBuiltin_sin, angle);
}
