// The composition root of the engine above the Runner: every subsystem that
// sits above the Runner (drawing, input, audio, files, ...) fills the Runner's
// seam tables here, in start-up order, through its own install function.
// The executable calls it once before the Runner's main; the test harness
// calls it before every in-process run, so a test runs the same wiring as the
// game.
#pragma once

void Engine_InstallSubsystems();
