/*
 * Builds the Tab candidates afresh from the mode flags: game mode is tested before talk mode, and
 * only the normal prompt adds file names.
 */
#include "shell/completion.hpp"

#include "shell/modes.hpp"
#include "shell/shell.hpp"

namespace ondrix {

line_editor::Completion promptCompletion() {
    if (gameMode) return {gameModeWords(), false};
    if (talkMode) return {talkModePhrases(), false};
    line_editor::Completion completion{.keywords = {}, .files = true};
    for (std::string_view form : shell::detail::commandForms())
        completion.keywords.emplace_back(form);
    return completion;
}

}  // namespace ondrix
