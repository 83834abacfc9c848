// The one road to a modal dialog. When no dialog may block (headless runs,
// tests, no display), the text goes to standard error and the default answer
// comes back at once.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct DialogButton {
    int id;            // returned when the button is chosen
    std::string text;  // the button's label
};

// When true, dialogs never open: set by the Runner for "-headless" and by
// tests. The environment variable ZR_TEST=1 and a missing display set it too.
void Dialog_SetSuppressed(bool suppressed);
bool Dialog_IsSuppressed();

// Shows a modal, topmost message box. Returns the id of the chosen button;
// when suppressed or when the box cannot be shown, prints caption and text
// to standard error and returns default_id.
int Dialog_Show(const std::string& caption, const std::string& text, const std::vector<DialogButton>& buttons,
                int default_id);

}  // namespace platform
