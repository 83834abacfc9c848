// The script interface of particles and effects: each builtin reads its
// arguments with the typed getters, calls one particle or effect operation
// and stores its result as a number. Invalid indices are ignored by the
// operations; the builtins print nothing of their own.
#pragma once

// Registers the family (the Runner's particle family slot).
void InitParticleFunctions();
