/*
 * Reads the attribute files of the machine's power supplies and prints a report on its first own
 * battery. The supply folder is walked twice: once to see whether anything delivers mains power,
 * once to find the battery. Attributes differ between batteries, so most lines are printed only if
 * their file exists. A failure on the way ends in a single message.
 */
#include "system/battery.hpp"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "system/pseudo_files.hpp"

namespace fs = std::filesystem;

namespace ondrix {
namespace battery::detail {
namespace {

// The first battery (in directory order) of the machine itself: a wireless mouse or a
// headset reports a battery too, with the scope "Device".
std::optional<fs::path> systemBattery(const std::string& supplyRoot) {
    for (const fs::directory_entry& supply : fs::directory_iterator(supplyRoot))
        if (report::readFirstLine(supply.path() / "type") == "Battery" &&
            report::readFirstLine(supply.path() / "scope") != "Device")
            return supply.path();
    return std::nullopt;
}

// The whole text as a number: "12abc" is no reading of 12.
double wholeNumber(const std::string& text) {
    // from_chars takes no leading space or "+", and reports a value beyond 64 bits as an error.
    // All of these, like empty text, end in the exception.
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("not a number: " + text);
    return static_cast<double>(value);
}

// One supply that is online is enough, whichever folder it comes in.
bool onMains(const std::string& supplyRoot) {
    for (const fs::directory_entry& supply : fs::directory_iterator(supplyRoot)) {
        fs::path online = supply.path() / "online";
        if (fs::exists(online) && report::readFirstLine(online) == "1") return true;
    }
    return false;
}

// The mains state outranks the battery's own word: "Full" without mains gives "On battery". With
// mains, a status not listed here, such as "Charging", passes through unchanged.
std::string statusText(bool mains, std::string status) {
    if (!mains) return "On battery";
    if (status == "Full") return "Fully charged";
    if (status == "Not charging") return "Plugged in";
    return status;
}

}  // namespace

void writeBatteryReport(const std::string& supplyRoot, std::ostream& out) {
    try {
        // Walking the folder throws when it can't be opened, so a missing `supplyRoot` leads to
        // the failure message before any heading is printed.
        bool mains = onMains(supplyRoot);
        std::optional<fs::path> battery = systemBattery(supplyRoot);
        if (!battery) {
            out << "No battery detected.\n"
                << "This machine is probably a desktop.\n"
                << std::flush;
            return;
        }
        auto has = [&](const char* name) { return fs::exists(*battery / name); };
        auto text = [&](const char* name) { return report::readFirstLine(*battery / name); };
        // Throws on text that isn't a whole number. Lines written before that stay on the screen,
        // and the failure message follows them.
        auto number = [&](const char* name) { return wholeNumber(text(name)); };
        auto line = [&](const char* label, const std::string& value) {
            out << label << value << "\n" << std::flush;
        };

        out << "\n========== BATTERY REPORT ==========\n\n";
        line("Status      : ", statusText(mains, has("status") ? text("status") : "Unknown"));
        if (has("capacity")) line("Charge      : ", text("capacity") + "%");
        if (has("energy_full") && has("energy_full_design")) {
            // Some batteries report a design energy of 0: no health figure, rather than "inf%".
            double full = number("energy_full"), design = number("energy_full_design");
            // The unit cancels out in the ratio: 45000000 of 50000000 gives 90.0%.
            if (design != 0) line("Health      : ", report::fixed(full / design * 100, 1) + "%");
        }
        if (has("cycle_count")) line("Cycles      : ", text("cycle_count"));
        if (has("technology")) line("Technology  : ", text("technology"));
        // sysfs gives power, voltage and current in millionths of the unit: 12500000 becomes 12.5
        // W.
        if (has("power_now"))
            line("Power       : ", report::fixed(number("power_now") / 1e6, 1) + " W");
        if (has("voltage_now"))
            line("Voltage     : ", report::fixed(number("voltage_now") / 1e6, 2) + " V");
        if (has("current_now"))
            line("Current     : ", report::fixed(number("current_now") / 1e6, 2) + " A");
        out << "\n=====================================\n" << std::flush;
    } catch (...) {
        out << "Couldn't read battery information.\n" << std::flush;
    }
}

}  // namespace battery::detail

void batteryStatus() {
    battery::detail::writeBatteryReport("/sys/class/power_supply", std::cout);
}

}  // namespace ondrix
