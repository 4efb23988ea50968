// The hardware specs report: what the machine is, from /etc, /proc, /sys and a few tools.
#pragma once

#include <ostream>
#include <string>

namespace ondrix {

void showSpecs();

namespace hardware_specs::detail {

// Where the report reads from: the /etc, /proc and /sys/devices/system/cpu trees and the
// folder whose file system is measured.
struct SpecsRoots {
    std::string etc;
    std::string proc;
    std::string cpu;
    std::string disk;
};

void writeSpecs(const SpecsRoots& roots, std::ostream& out);

}  // namespace hardware_specs::detail
}  // namespace ondrix
