// The battery report, from the power-supply class in sysfs.
#pragma once

#include <ostream>
#include <string>

namespace ondrix {

void batteryStatus();

namespace battery::detail {

// The report for the supplies under `supplyRoot` (one folder of attribute files each).
void writeBatteryReport(const std::string& supplyRoot, std::ostream& out);

}  // namespace battery::detail
}  // namespace ondrix
