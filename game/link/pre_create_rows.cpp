// The pre-create event of every object: it performs the event as the
// object's parent defines it, and nothing else.
#include "game/link/link_rows.h"
#include "game/link/zal.h"

// ZAL_EVENT supplies the context named e, so the body here has to use that name. For
// zal_Object_oInit_PreCreate_0 the expansion is a function of that name taking self and other,
// which builds a zal::Event labelled with the same text and runs a static body whose one call goes
// through Code::event_inherited to Event_Inherited(self, other).
#define ZAL_PRE_CREATE(fn)                                                                                   \
    ZAL_EVENT(fn) {                                                                                          \
        e.event_inherited();                                                                                 \
    }

// Each use expands to a complete function definition, which is why no semicolon follows. The
// function has external linkage, so a row may appear once in the whole program: listing it here
// and also in stub_rows.cpp is a duplicate definition. To give an object pre-create code of its
// own, remove its line here before defining the row elsewhere. A misspelled name still compiles,
// as a new function, and leaves the declared row undefined.
ZAL_PRE_CREATE(zal_Object_oInit_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oInput_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oNPC_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oTextbox_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oTextboxDrawer_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oBounds_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oBlock_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oFinalBlock_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oPinkBlock_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oPurpleBlock_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oSnowBlock_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oBossBlock_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oFlowerBossBlock_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oActor_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oChar_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oCheckpoint_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oStarIn_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oStarOut_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oHazard_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oEnemy_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oPresent_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oHeartPresent_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oMegaPresent_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oSlimey_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oWigglis_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oFlowerfluff_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oMegaSlimey_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oMegaWigglis_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oMegaFlowerfluff_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oBossTrigger_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oSlimeyProjectile_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oFinalProjectile_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oFlowerProjectile_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oWigglisProjectile_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oProjectile_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oBoss_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oFinalBoss_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oPresence_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oTileGrid_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oTilesetter_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oCamera_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oExitControl_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oWarning_PreCreate_0)
ZAL_PRE_CREATE(zal_Object_oSolid_PreCreate_0)
