// The texts of the title and the ending screens, drawn centred by the
// camera: lines joined by carriage return and line feed; a line holding one
// tab is a spacer. The title's lines after the spacer name the keys, each
// followed by what they do (the README's table of keys is checked against
// them).
#pragma once

namespace game_world {

inline constexpr const char* kTitleText = "Rodoro\r\n"
                                          "A game by the Rodoro team\r\n"
                                          "Music: our own synthesizer\r\n"
                                          "\t\r\n"
                                          "Left Right\r\n"
                                          "Move\r\n"
                                          "\r\n"
                                          "Up Z X C Space Control\r\n"
                                          "Jump\r\n"
                                          "\r\n"
                                          "Press Enter to begin";

inline constexpr const char* kEndingText = "The end - thank you for playing!\r\n"
                                           "A game by the Rodoro team\r\n"
                                           "Music: our own synthesizer\r\n"
                                           "Title: Hearthside Waltz\r\n"
                                           "Frostvale: Sleigh Hill\r\n"
                                           "Wrapping Works: Ribbon Shuffle\r\n"
                                           "Twilight Garden: Moonpetal\r\n"
                                           "Mini-bosses: Mega Mayhem\r\n"
                                           "Nemesis: Frozen Overture\r\n"
                                           "\r\n"
                                           "Ctrl+Shift+K restarts the game";

} // namespace game_world
