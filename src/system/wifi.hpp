// Wi-Fi commands, handed to NetworkManager's nmcli.
#pragma once

#include <string>

namespace ondrix {

// 'wifi': lists the networks in range.
void handleWifiCommand();
// 'wifi connect <network name> [password]', given the text after "wifi connect ".
void handleWifiConnectCommand(std::string arguments);

}  // namespace ondrix
