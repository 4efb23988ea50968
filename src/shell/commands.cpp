// The command table: which line reaches which entry point, with which arguments.
#include <iostream>
#include <limits>

#include "shell/clock.hpp"
#include "shell/color.hpp"
#include "shell/modes.hpp"
#include "shell/shell.hpp"
#include "system/battery.hpp"
#include "system/ip.hpp"
#include "system/specs.hpp"
#include "system/tasklist.hpp"
#include "system/wifi.hpp"

namespace ondrix::shell::detail {
namespace {

enum class Kind { Exact, Prefix, Starts, FirstSeven, ExactOrPrefix };

// How a row turns its line into a call: no argument, the whole line, the text after the
// form, or a rule of its own (given the whole line and the text after the form).
enum class Shape { None, Line, Rest, Rule };

struct Row {
    int number;
    Kind kind;
    std::vector<std::string_view> forms;
    Shape shape;
    std::string_view entry;  // for None, Line and Rest
    Call (*rule)(const std::string& line, const std::string& rest) = nullptr;
};

Call message(std::string text) {
    return {0, "", {std::move(text)}};
}

// 'history <number>': the number after the eighth character, as a 32-bit int.
Call historyRule(const std::string& line, const std::string&) {
    if (line == "history") return {0, "showHistory", {"15"}};
    if (line.size() <= 8 || line[7] != ' ') return {0, "nothing", {}};
    long long value = 0;
    std::size_t at = 8;
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    bool negative = at < line.size() && line[at] == '-';
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) ++at;
    std::size_t digits = at;
    for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at) {
        value = value * 10 + (line[at] - '0');
        if (value > std::numeric_limits<int>::max() + 1LL) break;
    }
    if (negative) value = -value;
    if (at == digits || value > std::numeric_limits<int>::max() ||
        value < std::numeric_limits<int>::min())
        return message("Invalid syntax. Usage: 'history' or 'history <number>'");
    if (value < 1) return message("Please provide a valid number greater than 0.");
    return {0, "showHistory", {std::to_string(value)}};
}

const std::vector<Row> ROWS = {
    {1, Kind::Exact, {"talk", "Talk", "TALK"}, Shape::None, "talkMode"},
    {2, Kind::Exact, {"game", "Game", "GAME"}, Shape::None, "gameMode"},
    {3, Kind::Exact, {"help", "Help", "HELP"}, Shape::None, "showHelp"},
    {4, Kind::Exact, {"version", "Version", "VERSION"}, Shape::None, "showVersion"},
    {7, Kind::Prefix, {"color ", "Color ", "COLOR "}, Shape::Rest, "setColor"},
    {8,
     Kind::Exact,
     {"song short", "Song Short", "Song short", "song Short", "SONG short", "song SHORT",
      "SONG Short", "Song SHORT"},
     Shape::None,
     "playSong short"},
    {9, Kind::Exact, {"song", "Song", "SONG"}, Shape::None, "playSong"},
    {10,
     Kind::Exact,
     {"song long", "Song Long", "Song long", "song Long", "SONG long", "song LONG", "SONG Long",
      "Song LONG"},
     Shape::None,
     "playSong long"},
    {11, Kind::Exact, {"time", "Time", "TIME"}, Shape::None, "showTime"},
    {12, Kind::Exact, {"date", "Date", "DATE"}, Shape::None, "showDate"},
    {13,
     Kind::Exact,
     {"date & time", "Date & Time", "DATE & TIME", "time & date", "Time & Date", "TIME & DATE",
      "date and time", "Date And Time", "DATE AND TIME", "time and date", "Time And Date",
      "TIME AND DATE"},
     Shape::None,
     "showDate showTime"},
    {17, Kind::Prefix, {"print ", "Print ", "PRINT "}, Shape::Line, "printText"},
    {18, Kind::Exact, {"stopwatch", "Stopwatch", "STOPWATCH"}, Shape::None, "stopwatch"},
    {19, Kind::Prefix, {"timer ", "Timer ", "TIMER "}, Shape::Line, "startTimer"},
    {20, Kind::Exact, {"hack nasa"}, Shape::None, "hackNasa"},
    {33, Kind::Exact, {"specs", "Specs", "SPECS"}, Shape::None, "showSpecs"},
    {34, Kind::Exact, {"uptime", "Uptime", "UPTIME"}, Shape::None, "showUptime"},
    {36, Kind::Exact, {"battery", "Battery", "BATTERY"}, Shape::None, "batteryStatus"},
    {37, Kind::FirstSeven, {"history"}, Shape::Rule, {}, historyRule},
    {38, Kind::Exact, {"clear", "Clear", "CLEAR", "cls"}, Shape::None, "clear"},
    {44, Kind::Exact, {"ip", "IP"}, Shape::None, "showIpInfo"},
    {46, Kind::Exact, {"wifi", "Wifi", "WIFI"}, Shape::None, "handleWifiCommand"},
    {47, Kind::Prefix, {"wifi connect "}, Shape::Rest, "handleWifiConnectCommand"},
    {50, Kind::Starts, {"tasklist", "Tasklist", "TASKLIST"}, Shape::Line, "handleTasklistCommand"},
};

bool startsWith(const std::string& line, std::string_view form) {
    return line.compare(0, form.size(), form) == 0;
}

// Length of the form of `row` that `line` matches, or npos.
std::size_t matchedLength(const Row& row, const std::string& line) {
    for (std::string_view form : row.forms) {
        bool matches = false;
        switch (row.kind) {
            case Kind::Exact:
                matches = line == form;
                break;
            case Kind::Prefix:
            case Kind::Starts:
            case Kind::FirstSeven:
                matches = startsWith(line, form);
                break;
            case Kind::ExactOrPrefix:
                matches = line == form || (startsWith(line, form) && line.size() > form.size() &&
                                           line[form.size()] == ' ');
                break;
        }
        if (matches) return form.size();
    }
    return std::string::npos;
}

void hackNasa() {
    const std::pair<const char*, int> steps[] = {{"Connecting...", 1000},
                                                 {"Connected, captain!", 700},
                                                 {"Bypassing firewall...", 2000},
                                                 {"Decrypting quantum encryption...", 1500},
                                                 {"Downloading files...", 1000}};
    for (auto [text, pause] : steps) {
        std::cout << text << std::endl;
        wait(pause);
    }
    std::cout << "\nSkill issue, do it yourself you dumbass! What, you don't know how to hack "
                 "NASA? Womp womp :P\n"
              << std::endl;
}

using Entry = void (*)(const Args& args, CommandHistory& history);
struct NamedEntry {
    std::string_view name;
    Entry run;
};

const NamedEntry ENTRIES[] = {
    {"", [](const Args& a, CommandHistory&) { std::cout << a[0] << std::endl; }},
    {"nothing", [](const Args&, CommandHistory&) {}},
    {"talkMode",
     [](const Args&, CommandHistory&) {
         talkMode = true;
         std::cout << "Entering Talk Mode..." << std::endl;
     }},
    {"gameMode",
     [](const Args&, CommandHistory&) {
         gameMode = true;
         std::cout << "Entering Gaming Mode...." << std::endl;
     }},
    {"showHelp", [](const Args&, CommandHistory&) { showHelp(); }},
    {"showVersion", [](const Args&, CommandHistory&) { showVersion(); }},
    {"setColor", [](const Args& a, CommandHistory&) { setColor(a[0]); }},
    {"playSong short", [](const Args&, CommandHistory&) { playSong(0); }},
    {"playSong", [](const Args&, CommandHistory&) { playSong(1); }},
    {"playSong long", [](const Args&, CommandHistory&) { playSong(2); }},
    {"showTime", [](const Args&, CommandHistory&) { showTime(); }},
    {"showDate", [](const Args&, CommandHistory&) { showDate(); }},
    {"showDate showTime",
     [](const Args&, CommandHistory&) {
         showDate();
         showTime();
     }},
    {"printText", [](const Args& a, CommandHistory&) { printText(a[0]); }},
    {"stopwatch", [](const Args&, CommandHistory&) { stopwatch(); }},
    {"startTimer", [](const Args& a, CommandHistory&) { startTimer(a[0]); }},
    {"hackNasa", [](const Args&, CommandHistory&) { hackNasa(); }},
    {"showSpecs", [](const Args&, CommandHistory&) { showSpecs(); }},
    {"showUptime", [](const Args&, CommandHistory&) { showUptime(); }},
    {"batteryStatus", [](const Args&, CommandHistory&) { batteryStatus(); }},
    {"showHistory", [](const Args& a, CommandHistory& h) { h.showHistory(std::stoi(a[0])); }},
    {"clear",
     [](const Args&, CommandHistory&) { std::cout << "\x1b[2J\x1b[3J\x1b[H" << std::flush; }},
    {"showIpInfo", [](const Args&, CommandHistory&) { showIpInfo(); }},
    {"handleWifiCommand", [](const Args&, CommandHistory&) { handleWifiCommand(); }},
    {"handleWifiConnectCommand",
     [](const Args& a, CommandHistory&) { handleWifiConnectCommand(a[0]); }},
    {"handleTasklistCommand", [](const Args& a, CommandHistory&) { handleTasklistCommand(a[0]); }},
};

}  // namespace

bool toSplit(const std::string& text, std::string& left, std::string& right) {
    for (const char* form : {" to ", " To ", " TO "}) {
        std::size_t at = text.find(form);
        if (at != std::string::npos) {
            left = text.substr(0, at);
            right = text.substr(at + 4);
            return true;
        }
    }
    return false;
}

bool lastSpaceSplit(const std::string& text, std::string& left, std::string& right) {
    std::size_t at = text.rfind(' ');
    if (at == std::string::npos) return false;
    left = text.substr(0, at);
    right = text.substr(at + 1);
    return true;
}

Call matchCommand(const std::string& line) {
    for (const Row& row : ROWS) {
        std::size_t length = matchedLength(row, line);
        if (length == std::string::npos) continue;
        std::string rest = line.substr(std::min(length, line.size()));
        Call call;
        switch (row.shape) {
            case Shape::None:
                call = {0, std::string(row.entry), {}};
                break;
            case Shape::Line:
                call = {0, std::string(row.entry), {line}};
                break;
            case Shape::Rest:
                call = {0, std::string(row.entry), {rest}};
                break;
            case Shape::Rule:
                call = row.rule(line, rest);
                break;
        }
        call.row = row.number;
        return call;
    }
    return message("Unknown command.");
}

void runCall(const Call& call, CommandHistory& history) {
    for (const NamedEntry& entry : ENTRIES) {
        if (entry.name == call.entry) {
            entry.run(call.args, history);
            return;
        }
    }
}

}  // namespace ondrix::shell::detail
