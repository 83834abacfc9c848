// Puts the input subsystem behind the Runner's seams: the window messages,
// the step's input update and queries, the input builtin variables, the
// interaction builtin family and the window's clear colour.
#pragma once

void Input_Install();
