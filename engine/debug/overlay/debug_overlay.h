// The debug overlay: drawn over every display frame with its own bitmap font
// straight into the vertex batch, outside the game's drawing state. It shows
// the frame's timing markers as bars with the frame rate, and on request the
// version panel with its small menu, opened and worked by taps of the left
// mouse button. Main thread only.
//
// The flags word is the command line's diagnostics word (kDiagnostics*):
// bit 2 the bars and the frame rate, bit 1 the version panel, bit 8 the
// panel's menu, bit 16 the audio source view, bit 32 the audio sync-group
// view (both drawn by the audio subsystem through its hooks).
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kOverlayVersionPanel = 0x1;
constexpr uint32_t kOverlayTimingBar = 0x2;
constexpr uint32_t kOverlayPanelMenu = 0x8;
constexpr uint32_t kOverlayAudio = 0x10;
constexpr uint32_t kOverlayAudioSyncGroup = 0x20;

// The bar's full scale: a fifteenth of a second.
constexpr float kOverlayFullScale = 66666.664f;

// The font texture is made on the first draw; Release forgets it (the
// texture table is emptied with the device).
void DebugOverlay_Release();
// The end of a display frame, before the batch goes out.
void DebugOverlay_Draw();
// show_debug_overlay.
void DebugOverlay_Show(bool on);

// Text in the overlay font at scale 1, printf-formatted (at most 2047
// characters); each returns the width drawn.
float DebugOverlay_DrawText(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
float DebugOverlay_DrawTextCentred(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
float DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format,
                                    ...) __attribute__((format(printf, 5, 6)));
void DebugOverlay_DrawRect(float x, float y, float w, float h, uint32_t colour);
// The width of the text in the overlay font, as drawn.
float DebugOverlay_TextWidth(const char* text);
// Every view steps its lines by this height.
constexpr float kOverlayLineHeight = 14.0f;

// A tap of the left button at a point of the application surface of the
// given size: the hidden sequences, the "CLOSE" text and the menu switches.
void DebugOverlay_Tap(float x, float y, float surface_width, float surface_height);
// The frame rate shown (the previous frame's).
float DebugOverlay_ShownRate();

// The version panel's two lines: the runner's version, marked "*" once the
// game data's objects were loaded, and the game's name with its major and
// minor version (empty before a general header was read).
std::string DebugOverlay_RunnerLine();
std::string DebugOverlay_GameLine();
