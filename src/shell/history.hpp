// Every non-empty line entered at the prompt since start-up, oldest first.
#pragma once

#include <string>
#include <vector>

namespace ondrix {

class CommandHistory {
  public:
    void addCommand(const std::string& line);
    // Lists the `count` most recent entries, numbered by their place in the whole history.
    void showHistory(int count) const;
    const std::vector<std::string>& entries() const { return commands_; }

  private:
    std::vector<std::string> commands_;
};

}  // namespace ondrix
