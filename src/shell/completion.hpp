// What Tab completes at the prompt of the mode in force.
#pragma once

#include "base/line_editor.hpp"

namespace ondrix {

// The command table's forms and file names at the normal prompt, the mode's own lines in
// talk and game mode.
line_editor::Completion promptCompletion();

}  // namespace ondrix
