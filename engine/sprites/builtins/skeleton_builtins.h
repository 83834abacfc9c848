// The skeleton builtins: animations, skins, attachments, bones, slots and
// bounds of the calling instance's skeleton, the name lists of a skeleton
// sprite, and the skeleton draws. Registered with the graphic family.
#pragma once

#define ZR_BUILTIN_TABLE "engine/sprites/builtins/skeleton_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

void InitSkeletonFunctions();
