// The command table: which line reaches which entry point, with which arguments.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>

#include "base/text.hpp"
#include "files/file_ops.hpp"
#include "files/find_text.hpp"
#include "files/listing.hpp"
#include "shell/clock.hpp"
#include "shell/color.hpp"
#include "shell/modes.hpp"
#include "shell/shell.hpp"
#include "shell/small_commands.hpp"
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

// The five kinds come down to three tests in matchedLength. Exact wants the whole line; Prefix,
// Starts and FirstSeven take any line that begins with the form; ExactOrPrefix wants the form
// alone or followed by a space. Prefix forms in the table end in a space, which makes them stop at
// a word boundary, while Starts forms do not: "extractx" reaches the extract row, but "lsx" does
// not reach the ls row.
enum class Kind { Exact, Prefix, Starts, FirstSeven, ExactOrPrefix };

// How a row turns its line into a call: no argument, the whole line, the text after the
// form, or a rule of its own (given the whole line and the text after the form).
enum class Shape { None, Line, Rest, Rule };

// `actions` holds the one action of a None, Line or Rest row, and every action its rule gives.
struct Row {
    // Copied into Call::row by matchCommand. The numbers start at 1, which leaves 0 for a line
    // that no row matched.
    int number;
    Kind kind;
    std::vector<std::string_view> forms;
    Shape shape;
    std::vector<Action> actions;
    // Set for Shape::Rule rows and null for the others. matchCommand calls it without a null test,
    // so a Rule row must name one.
    Call (*rule)(const std::string& line, const std::string& rest) = nullptr;
};

// Wraps a text as a Say call, so that a syntax error travels the same way as a command and is
// printed by runCall. The row is 0 for now; matchCommand puts in the number of the row whose rule
// refused the line.
Call message(std::string text) {
    return {0, Action::Say, {std::move(text)}};
}

// 'history <number>': the number after the eighth character, as a 32-bit int.
Call historyRule(const std::string& line, const std::string&) {
    if (line == "history") return {0, Action::ShowHistory, {"15"}};
    // The row accepts anything that begins with "history", so the rest is sorted out here:
    // "historyx", or "history " with nothing after the space, does nothing at all and gives no
    // message. Passing this test also means that position 8 exists.
    if (line.size() <= 8 || line[7] != ' ') return {0, Action::Nothing, {}};
    std::optional<std::int64_t> value = text::integerPrefix(std::string_view(line).substr(8));
    // runCall turns the text back into a number with std::stoi, which throws beyond the int range,
    // so larger values have to be stopped here.
    if (!value || *value > std::numeric_limits<int>::max() ||
        *value < std::numeric_limits<int>::min())
        return message("Invalid syntax. Usage: 'history' or 'history <number>'");
    if (*value < 1) return message("Please provide a valid number greater than 0.");
    return {0, Action::ShowHistory, {std::to_string(*value)}};
}

// 'read from FOLDER FILE': the first two words, joined by "/".
Call readFromRule(const std::string&, const std::string& rest) {
    std::vector<std::string> words = text::firstWords(rest, 2);
    std::string path = words.empty() ? "" : words[0];
    if (words.size() == 2) path += "/" + words[1];
    return {0, Action::ReadFileFrom, {path}};
}

// 'mkdir to PARENT NAME', 'mkdir NAME to PARENT' or 'mkdir NAME'.
Call folderRule(const std::string&, const std::string& rest) {
    std::string left, right;
    // Tested before toSplit, because here "to" stands first with no space before it. "to my docs
    // new" is cut at the last space into parent "my docs" and name "new", so the parent may
    // contain spaces and the new folder may not.
    if (rest.starts_with("to ") || rest.starts_with("To ") || rest.starts_with("TO ")) {
        if (!lastSpaceSplit(rest.substr(3), left, right)) return message("Invalid command");
        return {0, Action::CreateFolderTo, {left, right}};
    }
    // The parent goes first in the call, so the halves are swapped: "new to docs" gives {"docs",
    // "new"}.
    if (toSplit(rest, left, right)) return {0, Action::CreateFolderTo, {right, left}};
    return {0, Action::CreateFolder, {rest}};
}

// 'create to FOLDER NAME'.
Call createToRule(const std::string&, const std::string& rest) {
    std::string left, right;
    // The last space divides folder from name, so "my docs a.txt" gives {"my docs", "a.txt"}; a
    // single word can't be split and is refused.
    if (!lastSpaceSplit(rest, left, right)) return message("Invalid command");
    return {0, Action::CreateFileTo, {left, right}};
}

// 'create NAME to FOLDER' or 'create NAME'.
Call createRule(const std::string&, const std::string& rest) {
    std::string left, right;
    // "a.txt to docs" gives {"docs", "a.txt"}, with the folder first as in createToRule. Without a
    // "to" the whole rest is one name, spaces included.
    if (toSplit(rest, left, right)) return {0, Action::CreateFileTo, {right, left}};
    return {0, Action::CreateFile, {rest}};
}

// 'rename OLD from FOLDER to NEW' or 'rename OLD to NEW'.
Call renameRule(const std::string&, const std::string& rest) {
    std::string left, right;
    // Done before looking for "from", since both forms need the new name after "to", and the
    // length of `left` then tells where that "to" begins in `rest`.
    bool hasTo = toSplit(rest, left, right);
    for (const char* form : {" from ", " From ", " FROM "}) {
        std::size_t from = rest.find(form);
        if (from == std::string::npos) continue;
        std::size_t to = left.size();
        // With "a.txt from docs to b.txt", `from` is 5 and `to` is 15, so the folder is the four
        // characters from 11 on. A "to" that comes before the "from", as in "a to b from c", is
        // refused.
        if (!hasTo || to < from) return message("Invalid syntax.");
        // The two words can share a space: in "a from to b" the " from " starts at 1 and the " to
        // " at 6, so from + 6 is 7. The min brings it back to 6 and the length to 0; otherwise the
        // unsigned subtraction would wrap and take in the rest of the line.
        std::size_t folderStart = std::min(from + 6, to);
        return {0,
                Action::RenameFileFrom,
                {rest.substr(folderStart, to - folderStart), rest.substr(0, from), right}};
    }
    if (!hasTo) return message("Invalid syntax.");
    return {0, Action::RenameFile, {left, right}};
}

// FOLDER + "/" + NAME; an empty folder would turn NAME into a path at the root.
Call deleteIn(const std::string& folder, const std::string& name) {
    if (folder.empty()) return message("Invalid syntax.");
    return {0, Action::DeleteFile, {folder + "/" + name}};
}

// 'delete NAME from FOLDER', 'delete from FOLDER NAME' or 'delete PATH'.
Call deleteRule(const std::string&, const std::string& rest) {
    std::size_t from = rest.find(" from ");
    // The six skipped characters are " from " itself: "a.txt from docs" becomes "docs/a.txt". This
    // form is tried first, so a path that contains " from " is always read as a name and a folder.
    if (from != std::string::npos) return deleteIn(rest.substr(from + 6), rest.substr(0, from));
    if (rest.starts_with("from ")) {
        std::string folderAndName = rest.substr(5);
        // Cut at the first space, unlike the last-space split of the create and copy forms, so
        // here the name may hold spaces and the folder may not: "docs my file.txt" becomes
        // "docs/my file.txt".
        std::size_t space = folderAndName.find(' ');
        if (space == std::string::npos) return message("Invalid syntax.");
        return deleteIn(folderAndName.substr(0, space), folderAndName.substr(space + 1));
    }
    return {0, Action::DeleteFile, {rest}};
}

// 'move SOURCE to DESTINATION'.
Call moveRule(const std::string&, const std::string& rest) {
    std::string left, right;
    if (!toSplit(rest, left, right)) return message("Invalid syntax.");
    // The destination goes first, as in the copy calls: "a.txt to docs" gives {"docs", "a.txt"},
    // and runCall passes the two on in this order.
    return {0, Action::MoveFile, {right, left}};
}

// 'copy to DESTINATION SOURCE'.
Call copyToRule(const std::string&, const std::string& rest) {
    std::string left, right;
    if (!lastSpaceSplit(rest, left, right)) return message("Invalid command");
    return {0, Action::CopyFileTo, {left, right}};
}

// 'copy SOURCE to DESTINATION' or 'copy SOURCE'.
Call copyRule(const std::string&, const std::string& rest) {
    std::string left, right;
    if (toSplit(rest, left, right)) return {0, Action::CopyFileTo, {right, left}};
    return {0, Action::CopyFile, {rest}};
}

// Order matters, because matchCommand stops at the first row that fits. A longer form has to stand
// before a shorter one that it begins with: "read from " before "read ", "create folder " and
// "create to " before "create ", and "copy to " before "copy ". With rows 5 and 6 exchanged, "read
// from docs a.txt" would ask for a file called "from docs a.txt". A None, Line or Rest row uses
// the first entry of its action list, so that list must not be empty.
const std::vector<Row> ROWS = {
    {1, Kind::Exact, {"talk", "Talk", "TALK"}, Shape::None, {Action::EnterTalkMode}},
    {2, Kind::Exact, {"game", "Game", "GAME"}, Shape::None, {Action::EnterGameMode}},
    {3, Kind::Exact, {"help", "Help", "HELP"}, Shape::None, {Action::ShowHelp}},
    {4, Kind::Exact, {"version", "Version", "VERSION"}, Shape::None, {Action::ShowVersion}},
    {5,
     Kind::Prefix,
     {"read from ", "Read from ", "READ from ", "read From ", "read FROM ", "Read From ",
      "READ FROM "},
     Shape::Rule,
     {Action::ReadFileFrom},
     readFromRule},
    {6, Kind::Prefix, {"read ", "Read ", "READ "}, Shape::Rest, {Action::ReadFile}},
    {7, Kind::Prefix, {"color ", "Color ", "COLOR "}, Shape::Rest, {Action::SetColor}},
    {8,
     Kind::Exact,
     {"song short", "Song Short", "Song short", "song Short", "SONG short", "song SHORT",
      "SONG Short", "Song SHORT"},
     Shape::None,
     {Action::PlaySongShort}},
    {9, Kind::Exact, {"song", "Song", "SONG"}, Shape::None, {Action::PlaySong}},
    {10,
     Kind::Exact,
     {"song long", "Song Long", "Song long", "song Long", "SONG long", "song LONG", "SONG Long",
      "Song LONG"},
     Shape::None,
     {Action::PlaySongLong}},
    {11, Kind::Exact, {"time", "Time", "TIME"}, Shape::None, {Action::ShowTime}},
    {12, Kind::Exact, {"date", "Date", "DATE"}, Shape::None, {Action::ShowDate}},
    {13,
     Kind::Exact,
     {"date & time", "Date & Time", "DATE & TIME", "time & date", "Time & Date", "TIME & DATE",
      "date and time", "Date And Time", "DATE AND TIME", "time and date", "Time And Date",
      "TIME AND DATE"},
     Shape::None,
     {Action::ShowDateAndTime}},
    {14,
     Kind::Prefix,
     {"create folder ", "Create Folder ", "CREATE FOLDER ", "mkdir ", "Mkdir ", "MKDIR "},
     Shape::Rule,
     {Action::CreateFolderTo, Action::CreateFolder, Action::Say},
     folderRule},
    {15,
     Kind::Prefix,
     {"create to ", "Create To ", "CREATE TO "},
     Shape::Rule,
     {Action::CreateFileTo, Action::Say},
     createToRule},
    {16,
     Kind::Prefix,
     {"create ", "Create ", "CREATE "},
     Shape::Rule,
     {Action::CreateFileTo, Action::CreateFile},
     createRule},
    {17, Kind::Prefix, {"print ", "Print ", "PRINT "}, Shape::Line, {Action::PrintText}},
    {18, Kind::Exact, {"stopwatch", "Stopwatch", "STOPWATCH"}, Shape::None, {Action::Stopwatch}},
    {19, Kind::Prefix, {"timer ", "Timer ", "TIMER "}, Shape::Line, {Action::StartTimer}},
    {20, Kind::Exact, {"hack nasa"}, Shape::None, {Action::HackNasa}},
    {21, Kind::Exact, {"tree", "Tree", "TREE"}, Shape::Line, {Action::Tree}},
    {22, Kind::Prefix, {"tree ", "Tree ", "TREE "}, Shape::Line, {Action::Tree}},
    {23, Kind::Exact, {"location", "Location", "LOCATION"}, Shape::None, {Action::ShowLocation}},
    {24, Kind::Prefix, {"cd ", "CD ", "Cd "}, Shape::Rest, {Action::ChangeDirectory}},
    {25,
     Kind::Prefix,
     {"change directory ", "Change Directory ", "CHANGE DIRECTORY "},
     Shape::Rest,
     {Action::ChangeDirectory}},
    {26,
     Kind::Prefix,
     {"rename ", "Rename ", "RENAME "},
     Shape::Rule,
     {Action::RenameFileFrom, Action::RenameFile, Action::Say},
     renameRule},
    {27,
     Kind::Prefix,
     {"delete ", "DELETE ", "Delete "},
     Shape::Rule,
     {Action::DeleteFile, Action::Say},
     deleteRule},
    {28,
     Kind::Prefix,
     {"move ", "Move ", "MOVE "},
     Shape::Rule,
     {Action::MoveFile, Action::Say},
     moveRule},
    {29,
     Kind::Prefix,
     {"copy to ", "Copy to ", "COPY to ", "copy To ", "copy TO ", "Copy To ", "COPY To ",
      "Copy TO ", "COPY TO "},
     Shape::Rule,
     {Action::CopyFileTo, Action::Say},
     copyToRule},
    {30,
     Kind::Prefix,
     {"copy ", "Copy ", "COPY "},
     Shape::Rule,
     {Action::CopyFileTo, Action::CopyFile},
     copyRule},
    {31,
     Kind::ExactOrPrefix,
     {"ls", "LS", "list", "List", "LIST"},
     Shape::Line,
     {Action::ListDirectory}},
    {32, Kind::Prefix, {"find ", "Find ", "FIND "}, Shape::Rest, {Action::FindFile}},
    {33, Kind::Exact, {"specs", "Specs", "SPECS"}, Shape::None, {Action::ShowSpecs}},
    {34, Kind::Exact, {"uptime", "Uptime", "UPTIME"}, Shape::None, {Action::ShowUptime}},
    {35, Kind::Prefix, {"info ", "Info ", "INFO "}, Shape::Rest, {Action::FileInfo}},
    {36, Kind::Exact, {"battery", "Battery", "BATTERY"}, Shape::None, {Action::BatteryStatus}},
    {37,
     Kind::FirstSeven,
     {"history"},
     Shape::Rule,
     {Action::ShowHistory, Action::Say, Action::Nothing},
     historyRule},
    {38, Kind::Exact, {"clear", "Clear", "CLEAR", "cls"}, Shape::None, {Action::ClearScreen}},
    {39, Kind::Prefix, {"findtext ", "Findtext ", "FINDTEXT "}, Shape::Line, {Action::FindText}},
    {40, Kind::Exact, {"matrix", "Matrix", "MATRIX"}, Shape::None, {Action::StartMatrix}},
    {41, Kind::Exact, {"piano", "Piano", "PIANO"}, Shape::None, {Action::RunPiano}},
    {42, Kind::Prefix, {"code ", "Code ", "CODE "}, Shape::Rest, {Action::Code}},
    {43, Kind::Prefix, {"write ", "Write ", "WRITE "}, Shape::Rest, {Action::Write}},
    {44, Kind::Exact, {"ip", "IP"}, Shape::None, {Action::ShowIpInfo}},
    {45,
     Kind::Exact,
     {"calculator", "Calculator", "CALCULATOR"},
     Shape::None,
     {Action::Calculator}},
    {46, Kind::Exact, {"wifi", "Wifi", "WIFI"}, Shape::None, {Action::Wifi}},
    {47, Kind::Prefix, {"wifi connect "}, Shape::Rest, {Action::WifiConnect}},
    {48, Kind::Starts, {"extract", "Extract", "EXTRACT"}, Shape::Line, {Action::Extract}},
    {49, Kind::Starts, {"compress", "Compress", "COMPRESS"}, Shape::Line, {Action::Compress}},
    {50, Kind::Starts, {"tasklist", "Tasklist", "TASKLIST"}, Shape::Line, {Action::Tasklist}},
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
                // The size test keeps the index within the line: "ls" alone is taken by the first
                // half, "ls -a" passes on the space at position 2, and "lsx" fails there.
                matches = line == form || (line.starts_with(form) && line.size() > form.size() &&
                                           line[form.size()] == ' ');
                break;
        }
        if (matches) return form.size();
    }
    return std::string::npos;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out an enumerator
// added without a name. The names are literals, so the returned view outlives the call.
std::string_view actionName(Action action) {
    switch (action) {
        case Action::Say:
            return "Say";
        case Action::Nothing:
            return "Nothing";
        case Action::EnterTalkMode:
            return "EnterTalkMode";
        case Action::EnterGameMode:
            return "EnterGameMode";
        case Action::ShowHelp:
            return "ShowHelp";
        case Action::ShowVersion:
            return "ShowVersion";
        case Action::ReadFileFrom:
            return "ReadFileFrom";
        case Action::ReadFile:
            return "ReadFile";
        case Action::SetColor:
            return "SetColor";
        case Action::PlaySongShort:
            return "PlaySongShort";
        case Action::PlaySong:
            return "PlaySong";
        case Action::PlaySongLong:
            return "PlaySongLong";
        case Action::ShowTime:
            return "ShowTime";
        case Action::ShowDate:
            return "ShowDate";
        case Action::ShowDateAndTime:
            return "ShowDateAndTime";
        case Action::CreateFolderTo:
            return "CreateFolderTo";
        case Action::CreateFolder:
            return "CreateFolder";
        case Action::CreateFileTo:
            return "CreateFileTo";
        case Action::CreateFile:
            return "CreateFile";
        case Action::PrintText:
            return "PrintText";
        case Action::Stopwatch:
            return "Stopwatch";
        case Action::StartTimer:
            return "StartTimer";
        case Action::HackNasa:
            return "HackNasa";
        case Action::Tree:
            return "Tree";
        case Action::ShowLocation:
            return "ShowLocation";
        case Action::ChangeDirectory:
            return "ChangeDirectory";
        case Action::RenameFileFrom:
            return "RenameFileFrom";
        case Action::RenameFile:
            return "RenameFile";
        case Action::DeleteFile:
            return "DeleteFile";
        case Action::MoveFile:
            return "MoveFile";
        case Action::CopyFileTo:
            return "CopyFileTo";
        case Action::CopyFile:
            return "CopyFile";
        case Action::ListDirectory:
            return "ListDirectory";
        case Action::FindFile:
            return "FindFile";
        case Action::ShowSpecs:
            return "ShowSpecs";
        case Action::ShowUptime:
            return "ShowUptime";
        case Action::FileInfo:
            return "FileInfo";
        case Action::BatteryStatus:
            return "BatteryStatus";
        case Action::ShowHistory:
            return "ShowHistory";
        case Action::ClearScreen:
            return "ClearScreen";
        case Action::FindText:
            return "FindText";
        case Action::StartMatrix:
            return "StartMatrix";
        case Action::RunPiano:
            return "RunPiano";
        case Action::Code:
            return "Code";
        case Action::Write:
            return "Write";
        case Action::ShowIpInfo:
            return "ShowIpInfo";
        case Action::Calculator:
            return "Calculator";
        case Action::Wifi:
            return "Wifi";
        case Action::WifiConnect:
            return "WifiConnect";
        case Action::Extract:
            return "Extract";
        case Action::Compress:
            return "Compress";
        case Action::Tasklist:
            return "Tasklist";
    }
    // Reached only for a value that is none of the listed actions; operator<< takes the empty name
    // as the sign to print the number instead.
    return "";
}

std::ostream& operator<<(std::ostream& out, Action action) {
    std::string_view name = actionName(action);
    if (name.empty()) return out << "Action(" << static_cast<int>(action) << ")";
    return out << name;
}

std::ostream& operator<<(std::ostream& out, const Call& call) {
    out << "row " << call.row << ": " << call.action << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i)
        out << (i ? ", " : "") << '"' << call.args[i] << '"';
    return out << ")";
}

// The spellings are tried one after another over the whole text, so a lower-case " to " wins even
// when another spelling comes earlier: "a To b to c" gives "a To b" and "c". Within one spelling
// the first occurrence counts, so "a to b to c" gives "a" and "b to c". When nothing is found,
// both outputs keep their old contents. Neither output may be the same string as `text`, which is
// read again after `left` is written.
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

// A trailing space still counts as a split, so "docs " gives "docs" and an empty second part; only
// a text with no space at all is refused, with both outputs untouched. As in toSplit, the outputs
// must be other strings than `text`.
bool lastSpaceSplit(const std::string& text, std::string& left, std::string& right) {
    std::size_t at = text.rfind(' ');
    if (at == std::string::npos) return false;
    left = text.substr(0, at);
    right = text.substr(at + 1);
    return true;
}

// Decides what to run without running it. For "read a.txt" rows 1 to 5 do not fit, row 6 matches
// five characters, the rest is "a.txt", and the result is ReadFile with that argument and row 6.
// The line is taken as it stands: nothing is trimmed and no case is changed, so a leading space
// prevents a match.
Call matchCommand(const std::string& line) {
    for (const Row& row : ROWS) {
        std::size_t length = matchedLength(row, line);
        if (length == std::string::npos) continue;
        std::string rest = line.substr(length);
        Call call;
        switch (row.shape) {
            case Shape::None:
                call = {0, row.actions[0], {}};
                break;
            case Shape::Line:
                call = {0, row.actions[0], {line}};
                break;
            case Shape::Rest:
                call = {0, row.actions[0], {rest}};
                break;
            case Shape::Rule:
                call = row.rule(line, rest);
                break;
        }
        // The rules and the cases above leave the row at 0, so it is filled in here for every
        // match, refusals included.
        call.row = row.number;
        return call;
    }
    return message("Unknown command.");
}

// Reads the arguments by position and without a size check, so it relies on matchCommand and the
// rules giving each action the number and order of arguments used here, such as {folder, old name,
// new name} for RenameFileFrom. A new action needs its case here, a name in actionName and a row
// or rule that returns it.
void runCall(const Call& call, CommandHistory& history) {
    const Args& a = call.args;
    switch (call.action) {
        case Action::Say:
            std::cout << a[0] << std::endl;
            return;
        case Action::Nothing:
            return;
        case Action::EnterTalkMode:
            return enterTalkMode();
        case Action::EnterGameMode:
            return enterGameMode();
        case Action::ShowHelp:
            return showHelp();
        case Action::ShowVersion:
            return showVersion();
        case Action::ReadFileFrom:
            return readFileFrom(a[0]);
        case Action::ReadFile:
            return readFile(a[0]);
        case Action::SetColor:
            return setColor(a[0]);
        case Action::PlaySongShort:
            return playSong(0);
        case Action::PlaySong:
            return playSong(1);
        case Action::PlaySongLong:
            return playSong(2);
        case Action::ShowTime:
            return showTime();
        case Action::ShowDate:
            return showDate();
        // One command made of two calls, with the date first even for "time & date".
        case Action::ShowDateAndTime:
            showDate();
            showTime();
            return;
        case Action::CreateFolderTo:
            return createFolderTo(a[0], a[1]);
        case Action::CreateFolder:
            return createFolder(a[0]);
        case Action::CreateFileTo:
            return createFileTo(a[0], a[1]);
        case Action::CreateFile:
            return createFile(a[0]);
        case Action::PrintText:
            return printText(a[0]);
        case Action::Stopwatch:
            return stopwatch();
        case Action::StartTimer:
            return startTimer(a[0]);
        case Action::HackNasa:
            return hackNasa();
        case Action::Tree:
            return tree(a[0]);
        case Action::ShowLocation:
            return showLocation();
        case Action::ChangeDirectory:
            return changeDirectory(a[0]);
        case Action::RenameFileFrom:
            return renameFileFrom(a[0], a[1], a[2]);
        case Action::RenameFile:
            return renameFile(a[0], a[1]);
        case Action::DeleteFile:
            return deleteFile(a[0]);
        case Action::MoveFile:
            return moveFile(a[0], a[1]);
        case Action::CopyFileTo:
            return copyFileTo(a[0], a[1]);
        case Action::CopyFile:
            return copyFile(a[0]);
        case Action::ListDirectory:
            return listDirectory(a[0]);
        case Action::FindFile:
            return findFile(a[0]);
        case Action::ShowSpecs:
            return showSpecs();
        case Action::ShowUptime:
            return showUptime();
        case Action::FileInfo:
            return fileInfo(a[0]);
        case Action::BatteryStatus:
            return batteryStatus();
        case Action::ShowHistory:
            // historyRule has already limited the text to a number between 1 and the largest int,
            // so stoi does not throw for a call built there.
            return history.showHistory(std::stoi(a[0]));
        case Action::ClearScreen:
            return clearScreen();
        case Action::FindText:
            return findText(a[0]);
        case Action::StartMatrix:
            return startMatrix(currentOsColor);
        case Action::RunPiano:
            return runPiano();
        case Action::Code:
            return handleCodeCommand(a[0]);
        case Action::Write:
            return handleWriteCommand(a[0]);
        case Action::ShowIpInfo:
            return showIpInfo();
        case Action::Calculator:
            return handleCalculatorCommand();
        case Action::Wifi:
            return handleWifiCommand();
        case Action::WifiConnect:
            return handleWifiConnectCommand(a[0]);
        case Action::Extract:
            return handleExtractCommand(a[0]);
        case Action::Compress:
            return handleCompressCommand(a[0]);
        case Action::Tasklist:
            return handleTasklistCommand(a[0]);
    }
}

// For a Rule row the list is written by hand next to the rule, and matchCommand never reads it, so
// a rule that starts to return another action needs its row extended for this result to stay true.
std::vector<RowActions> tableActions() {
    std::vector<RowActions> rows;
    for (const Row& row : ROWS) rows.push_back({row.number, row.actions});
    return rows;
}

}  // namespace ondrix::shell::detail

// Forms come out in table order and exactly as they are matched, so prefix forms keep their
// trailing space, as in "read ". The views point at literals and stay valid after the returned
// vector is gone. The qualified name puts the body in the scope of that namespace, which is how it
// reaches ROWS.
std::vector<std::string_view> ondrix::shell::detail::commandForms() {
    std::vector<std::string_view> forms;
    for (const Row& row : ROWS) forms.insert(forms.end(), row.forms.begin(), row.forms.end());
    return forms;
}
