// The command table: which line reaches which entry point, with which arguments.
#include <cctype>
#include <iostream>
#include <limits>

#include "base/platform.hpp"
#include "base/text.hpp"
#include "files/file_helpers.hpp"
#include "files/file_ops.hpp"
#include "files/find_text.hpp"
#include "files/listing.hpp"
#include "shell/clock.hpp"
#include "shell/color.hpp"
#include "shell/modes.hpp"
#include "shell/shell.hpp"
#include "system/battery.hpp"
#include "system/hardware_specs.hpp"
#include "system/ip.hpp"
#include "system/tasklist.hpp"
#include "system/wifi.hpp"
#include "tools/calculator.hpp"
#include "tools/code.hpp"
#include "tools/compress.hpp"
#include "tools/editor.hpp"
#include "tools/extract.hpp"
#include "tools/matrix.hpp"
#include "tools/piano.hpp"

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

// 'read from FOLDER FILE': the first two words, joined by "/".
Call readFromRule(const std::string&, const std::string& rest) {
    std::vector<std::string> words = text::firstWords(rest, 2);
    std::string path = words.empty() ? "" : words[0];
    if (words.size() == 2) path += "/" + words[1];
    return {0, "readFileFrom", {path}};
}

// 'mkdir to PARENT NAME', 'mkdir NAME to PARENT' or 'mkdir NAME'.
Call folderRule(const std::string&, const std::string& rest) {
    std::string left, right;
    if (rest.starts_with("to ") || rest.starts_with("To ") || rest.starts_with("TO ")) {
        if (!lastSpaceSplit(rest.substr(3), left, right)) return message("Invalid command");
        return {0, "createFolderTo", {left, right}};
    }
    if (toSplit(rest, left, right)) return {0, "createFolderTo", {right, left}};
    return {0, "createFolder", {rest}};
}

// 'create to FOLDER NAME'.
Call createToRule(const std::string&, const std::string& rest) {
    std::string left, right;
    if (!lastSpaceSplit(rest, left, right)) return message("Invalid command");
    return {0, "createFileTo", {left, right}};
}

// 'create NAME to FOLDER' or 'create NAME'.
Call createRule(const std::string&, const std::string& rest) {
    std::string left, right;
    if (toSplit(rest, left, right)) return {0, "createFileTo", {right, left}};
    return {0, "createFile", {rest}};
}

// 'rename OLD from FOLDER to NEW' or 'rename OLD to NEW'.
Call renameRule(const std::string&, const std::string& rest) {
    std::string left, right;
    bool hasTo = toSplit(rest, left, right);
    for (const char* form : {" from ", " From ", " FROM "}) {
        std::size_t from = rest.find(form);
        if (from == std::string::npos) continue;
        std::size_t to = left.size();
        if (!hasTo || to < from) return message("Invalid syntax.");
        std::size_t folderStart = std::min(from + 6, to);
        return {0,
                "renameFileFrom",
                {rest.substr(folderStart, to - folderStart), rest.substr(0, from), right}};
    }
    if (!hasTo) return message("Invalid syntax.");
    return {0, "renameFile", {left, right}};
}

// FOLDER + "/" + NAME; an empty folder would turn NAME into a path at the root.
Call deleteIn(const std::string& folder, const std::string& name) {
    if (folder.empty()) return message("Invalid syntax.");
    return {0, "deleteFile", {folder + "/" + name}};
}

// 'delete NAME from FOLDER', 'delete from FOLDER NAME' or 'delete PATH'.
Call deleteRule(const std::string&, const std::string& rest) {
    std::size_t from = rest.find(" from ");
    if (from != std::string::npos) return deleteIn(rest.substr(from + 6), rest.substr(0, from));
    if (rest.starts_with("from ")) {
        std::string folderAndName = rest.substr(5);
        std::size_t space = folderAndName.find(' ');
        if (space == std::string::npos) return message("Invalid syntax.");
        return deleteIn(folderAndName.substr(0, space), folderAndName.substr(space + 1));
    }
    return {0, "deleteFile", {rest}};
}

// 'move SOURCE to DESTINATION'.
Call moveRule(const std::string&, const std::string& rest) {
    std::string left, right;
    if (!toSplit(rest, left, right)) return message("Invalid syntax.");
    return {0, "moveFile", {right, left}};
}

// 'copy to DESTINATION SOURCE'.
Call copyToRule(const std::string&, const std::string& rest) {
    std::string left, right;
    if (!lastSpaceSplit(rest, left, right)) return message("Invalid command");
    return {0, "copyFileTo", {left, right}};
}

// 'copy SOURCE to DESTINATION' or 'copy SOURCE'.
Call copyRule(const std::string&, const std::string& rest) {
    std::string left, right;
    if (toSplit(rest, left, right)) return {0, "copyFileTo", {right, left}};
    return {0, "copyFile", {rest}};
}

const std::vector<Row> ROWS = {
    {1, Kind::Exact, {"talk", "Talk", "TALK"}, Shape::None, "talkMode"},
    {2, Kind::Exact, {"game", "Game", "GAME"}, Shape::None, "gameMode"},
    {3, Kind::Exact, {"help", "Help", "HELP"}, Shape::None, "showHelp"},
    {4, Kind::Exact, {"version", "Version", "VERSION"}, Shape::None, "showVersion"},
    {5,
     Kind::Prefix,
     {"read from ", "Read from ", "READ from ", "read From ", "read FROM ", "Read From ",
      "READ FROM "},
     Shape::Rule,
     {},
     readFromRule},
    {6, Kind::Prefix, {"read ", "Read ", "READ "}, Shape::Rest, "readFile"},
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
    {14,
     Kind::Prefix,
     {"create folder ", "Create Folder ", "CREATE FOLDER ", "mkdir ", "Mkdir ", "MKDIR "},
     Shape::Rule,
     {},
     folderRule},
    {15, Kind::Prefix, {"create to ", "Create To ", "CREATE TO "}, Shape::Rule, {}, createToRule},
    {16, Kind::Prefix, {"create ", "Create ", "CREATE "}, Shape::Rule, {}, createRule},
    {17, Kind::Prefix, {"print ", "Print ", "PRINT "}, Shape::Line, "printText"},
    {18, Kind::Exact, {"stopwatch", "Stopwatch", "STOPWATCH"}, Shape::None, "stopwatch"},
    {19, Kind::Prefix, {"timer ", "Timer ", "TIMER "}, Shape::Line, "startTimer"},
    {20, Kind::Exact, {"hack nasa"}, Shape::None, "hackNasa"},
    {21, Kind::Exact, {"tree", "Tree", "TREE"}, Shape::Line, "tree"},
    {22, Kind::Prefix, {"tree ", "Tree ", "TREE "}, Shape::Line, "tree"},
    {23, Kind::Exact, {"location", "Location", "LOCATION"}, Shape::None, "location"},
    {24, Kind::Prefix, {"cd ", "CD ", "Cd "}, Shape::Rest, "changeDirectory"},
    {25,
     Kind::Prefix,
     {"change directory ", "Change Directory ", "CHANGE DIRECTORY "},
     Shape::Rest,
     "changeDirectory"},
    {26, Kind::Prefix, {"rename ", "Rename ", "RENAME "}, Shape::Rule, {}, renameRule},
    {27, Kind::Prefix, {"delete ", "DELETE ", "Delete "}, Shape::Rule, {}, deleteRule},
    {28, Kind::Prefix, {"move ", "Move ", "MOVE "}, Shape::Rule, {}, moveRule},
    {29,
     Kind::Prefix,
     {"copy to ", "Copy to ", "COPY to ", "copy To ", "copy TO ", "Copy To ", "COPY To ",
      "Copy TO ", "COPY TO "},
     Shape::Rule,
     {},
     copyToRule},
    {30, Kind::Prefix, {"copy ", "Copy ", "COPY "}, Shape::Rule, {}, copyRule},
    {31, Kind::ExactOrPrefix, {"ls", "LS", "list", "List", "LIST"}, Shape::Line, "listDirectory"},
    {32, Kind::Prefix, {"find ", "Find ", "FIND "}, Shape::Rest, "findFile"},
    {33, Kind::Exact, {"specs", "Specs", "SPECS"}, Shape::None, "showSpecs"},
    {34, Kind::Exact, {"uptime", "Uptime", "UPTIME"}, Shape::None, "showUptime"},
    {35, Kind::Prefix, {"info ", "Info ", "INFO "}, Shape::Rest, "fileInfo"},
    {36, Kind::Exact, {"battery", "Battery", "BATTERY"}, Shape::None, "batteryStatus"},
    {37, Kind::FirstSeven, {"history"}, Shape::Rule, {}, historyRule},
    {38, Kind::Exact, {"clear", "Clear", "CLEAR", "cls"}, Shape::None, "clear"},
    {39, Kind::Prefix, {"findtext ", "Findtext ", "FINDTEXT "}, Shape::Line, "findText"},
    {40, Kind::Exact, {"matrix", "Matrix", "MATRIX"}, Shape::None, "startMatrix"},
    {41, Kind::Exact, {"piano", "Piano", "PIANO"}, Shape::None, "runPiano"},
    {42, Kind::Prefix, {"code ", "Code ", "CODE "}, Shape::Rest, "handleCodeCommand"},
    {43, Kind::Prefix, {"write ", "Write ", "WRITE "}, Shape::Rest, "handleWriteCommand"},
    {44, Kind::Exact, {"ip", "IP"}, Shape::None, "showIpInfo"},
    {45,
     Kind::Exact,
     {"calculator", "Calculator", "CALCULATOR"},
     Shape::None,
     "handleCalculatorCommand"},
    {46, Kind::Exact, {"wifi", "Wifi", "WIFI"}, Shape::None, "handleWifiCommand"},
    {47, Kind::Prefix, {"wifi connect "}, Shape::Rest, "handleWifiConnectCommand"},
    {48, Kind::Starts, {"extract", "Extract", "EXTRACT"}, Shape::Line, "handleExtractCommand"},
    {49, Kind::Starts, {"compress", "Compress", "COMPRESS"}, Shape::Line, "handleCompressCommand"},
    {50, Kind::Starts, {"tasklist", "Tasklist", "TASKLIST"}, Shape::Line, "handleTasklistCommand"},
};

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
                matches = line.starts_with(form);
                break;
            case Kind::ExactOrPrefix:
                matches = line == form || (line.starts_with(form) && line.size() > form.size() &&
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
    {"showHistory", [](const Args& a, CommandHistory& h) { h.showHistory(std::stoi(a[0])); }},
    {"readFileFrom", [](const Args& a, CommandHistory&) { readFileFrom(a[0]); }},
    {"createFolderTo", [](const Args& a, CommandHistory&) { createFolderTo(a[0], a[1]); }},
    {"createFolder", [](const Args& a, CommandHistory&) { createFolder(a[0]); }},
    {"createFileTo", [](const Args& a, CommandHistory&) { createFileTo(a[0], a[1]); }},
    {"createFile", [](const Args& a, CommandHistory&) { createFile(a[0]); }},
    {"renameFileFrom", [](const Args& a, CommandHistory&) { renameFileFrom(a[0], a[1], a[2]); }},
    {"renameFile", [](const Args& a, CommandHistory&) { renameFile(a[0], a[1]); }},
    {"deleteFile", [](const Args& a, CommandHistory&) { deleteFile(a[0]); }},
    {"moveFile", [](const Args& a, CommandHistory&) { moveFile(a[0], a[1]); }},
    {"copyFileTo", [](const Args& a, CommandHistory&) { copyFileTo(a[0], a[1]); }},
    {"copyFile", [](const Args& a, CommandHistory&) { copyFile(a[0]); }},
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
    {"readFile", [](const Args& a, CommandHistory&) { readFile(a[0]); }},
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
    {"tree", [](const Args& a, CommandHistory&) { tree(a[0]); }},
    {"location",
     [](const Args&, CommandHistory&) {
         std::cout << "You are in: ";
         location();
     }},
    {"changeDirectory", [](const Args& a, CommandHistory&) { changeDirectory(a[0]); }},
    {"listDirectory", [](const Args& a, CommandHistory&) { listDirectory(a[0]); }},
    {"findFile", [](const Args& a, CommandHistory&) { findFile(a[0]); }},
    {"showSpecs", [](const Args&, CommandHistory&) { showSpecs(); }},
    {"showUptime", [](const Args&, CommandHistory&) { showUptime(); }},
    {"fileInfo", [](const Args& a, CommandHistory&) { fileInfo(a[0]); }},
    {"batteryStatus", [](const Args&, CommandHistory&) { batteryStatus(); }},
    {"clear",
     [](const Args&, CommandHistory&) { std::cout << "\x1b[2J\x1b[3J\x1b[H" << std::flush; }},
    {"findText", [](const Args& a, CommandHistory&) { findText(a[0]); }},
    {"startMatrix", [](const Args&, CommandHistory&) { startMatrix(currentOsColor); }},
    {"runPiano", [](const Args&, CommandHistory&) { runPiano(); }},
    {"handleCodeCommand", [](const Args& a, CommandHistory&) { handleCodeCommand(a[0]); }},
    {"handleWriteCommand", [](const Args& a, CommandHistory&) { handleWriteCommand(a[0]); }},
    {"showIpInfo", [](const Args&, CommandHistory&) { showIpInfo(); }},
    {"handleCalculatorCommand", [](const Args&, CommandHistory&) { handleCalculatorCommand(); }},
    {"handleWifiCommand", [](const Args&, CommandHistory&) { handleWifiCommand(); }},
    {"handleWifiConnectCommand",
     [](const Args& a, CommandHistory&) { handleWifiConnectCommand(a[0]); }},
    {"handleExtractCommand", [](const Args& a, CommandHistory&) { handleExtractCommand(a[0]); }},
    {"handleCompressCommand", [](const Args& a, CommandHistory&) { handleCompressCommand(a[0]); }},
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
        std::string rest = line.substr(length);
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

std::vector<std::string_view> ondrix::shell::detail::commandForms() {
    std::vector<std::string_view> forms;
    for (const Row& row : ROWS) forms.insert(forms.end(), row.forms.begin(), row.forms.end());
    return forms;
}
