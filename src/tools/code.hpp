// The code command: edit one source file, then compile and run it or hand it to its interpreter.
#pragma once

#include <string>

namespace ondrix {

// 'code <file>', given the text after "code ".
void handleCodeCommand(const std::string& argument);

}  // namespace ondrix
