// Code rows whose code is not written yet: each keeps the calling
// obligations of its shape (frame, and a script's result of 0) and does
// nothing else. A row leaves this list when its code is written.
#include "game/link/link_rows.h"
#include "game/link/zal.h"

#define ZAL_STUB_SCRIPT(fn)                                                                                  \
    ZAL_SCRIPT(fn) {}
#define ZAL_STUB_EVENT(fn)                                                                                   \
    ZAL_EVENT(fn) {}

ZAL_STUB_EVENT(zal_Object_oMegaSlimey_Create_0)
ZAL_STUB_EVENT(zal_Object_oMegaSlimey_Step_1)
ZAL_STUB_EVENT(zal_Object_oMegaSlimey_Other_13)
ZAL_STUB_EVENT(zal_Object_oMegaWigglis_Create_0)
ZAL_STUB_EVENT(zal_Object_oMegaWigglis_Step_1)
ZAL_STUB_EVENT(zal_Object_oMegaWigglis_Other_13)
ZAL_STUB_EVENT(zal_Object_oMegaFlowerfluff_Create_0)
ZAL_STUB_EVENT(zal_Object_oMegaFlowerfluff_Alarm_1)
ZAL_STUB_EVENT(zal_Object_oMegaFlowerfluff_Step_1)
ZAL_STUB_EVENT(zal_Object_oMegaFlowerfluff_Other_13)
ZAL_STUB_EVENT(zal_Object_oBossTrigger_Create_0)
ZAL_STUB_EVENT(zal_Object_oBossTrigger_Collision_95f88789_8607_4ac7_8210_79b272257887)
ZAL_STUB_EVENT(zal_Object_oBoss_Create_0)
ZAL_STUB_EVENT(zal_Object_oBoss_Alarm_2)
ZAL_STUB_EVENT(zal_Object_oBoss_Other_12)
ZAL_STUB_EVENT(zal_Object_oBoss_Draw_73)
ZAL_STUB_EVENT(zal_Object_oFinalBoss_Create_0)
ZAL_STUB_EVENT(zal_Object_oFinalBoss_Destroy_0)
ZAL_STUB_EVENT(zal_Object_oFinalBoss_Step_1)
ZAL_STUB_EVENT(zal_Object_oFinalBoss_Step_0)
ZAL_STUB_EVENT(zal_Object_oFinalBoss_Draw_73)
ZAL_STUB_EVENT(zal_Object_oPresence_Create_0)
ZAL_STUB_EVENT(zal_Object_oPresence_Step_0)
ZAL_STUB_EVENT(zal_Object_oPresence_Draw_0)
ZAL_STUB_EVENT(zal_Object_oCamera_Create_0)
ZAL_STUB_EVENT(zal_Object_oCamera_Step_0)
ZAL_STUB_EVENT(zal_Object_oCamera_Step_2)
ZAL_STUB_EVENT(zal_Object_oCamera_Other_4)
ZAL_STUB_EVENT(zal_Object_oCamera_Draw_73)
