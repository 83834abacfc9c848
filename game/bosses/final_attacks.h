// The final boss's beat attacks, the last part of its begin step. Each runs
// on a timer in microseconds of frame time that counts down in every phase
// and re-arms when due; only the firing depends on the phase. Projectiles
// are oFinalProjectile instances one depth in front of the boss.
#pragma once

#include "game/link/zal.h"

// shot, streamer, slides, cross, plus, rot, rot2 and slash, in this order.
void FinalBoss_BeatAttacks(zal::Event& e);

// A line of three projectiles from (ox, oy) along `angle`: at 8 and 16
// pixels out and at the origin, each flying at `speed` along the angle (hv,
// then vv); harmless ones get hurtful 0 after their speeds.
void FinalBoss_Line(zal::Code& c, const zal::Value& ox, const zal::Value& oy, const zal::Value& angle,
                    const zal::Value& speed, bool harmless = false);
