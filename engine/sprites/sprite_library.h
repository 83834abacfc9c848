// The sprite table as the Runner's resource builtins and the instance core
// see it: fills g_Sprites, the sprite entries of g_SpriteHooks and the
// version-2 sprite speed hook.
#pragma once

void SpriteLibrary_Install();
