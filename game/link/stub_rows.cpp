// Code rows whose code is not written yet: each keeps the calling
// obligations of its shape (frame, and a script's result of 0) and does
// nothing else. A row leaves this list when its code is written.
#include "game/link/link_rows.h"
#include "game/link/zal.h"

#define ZAL_STUB_SCRIPT(fn)                                                                                  \
    ZAL_SCRIPT(fn) {}
#define ZAL_STUB_EVENT(fn)                                                                                   \
    ZAL_EVENT(fn) {}

ZAL_STUB_EVENT(zal_Object_oCamera_Create_0)
ZAL_STUB_EVENT(zal_Object_oCamera_Step_0)
ZAL_STUB_EVENT(zal_Object_oCamera_Step_2)
ZAL_STUB_EVENT(zal_Object_oCamera_Other_4)
ZAL_STUB_EVENT(zal_Object_oCamera_Draw_73)
