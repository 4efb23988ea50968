// The command loop: banner, prompt, history and the command table.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "shell/history.hpp"

namespace ondrix {

extern bool gameMode;
extern bool talkMode;
extern std::string currentOsColor;
extern const std::chrono::steady_clock::time_point ondrixStart;

// Runs the shell until standard input ends; 1 when standard output could not be written, else 0.
int runShell();

namespace shell::detail {

using Args = std::vector<std::string>;

// What a row of the command table calls. Each value has exactly one handler, in runCall.
enum class Action {
    Say,  // prints args[0] and a line break
    Nothing,
    EnterTalkMode,
    EnterGameMode,
    ShowHelp,
    ShowVersion,
    ReadFileFrom,
    ReadFile,
    SetColor,
    PlaySongShort,
    PlaySong,
    PlaySongLong,
    ShowTime,
    ShowDate,
    ShowDateAndTime,
    CreateFolderTo,
    CreateFolder,
    CreateFileTo,
    CreateFile,
    PrintText,
    Stopwatch,
    StartTimer,
    HackNasa,
    Tree,
    ShowLocation,
    ChangeDirectory,
    RenameFileFrom,
    RenameFile,
    DeleteFile,
    MoveFile,
    CopyFileTo,
    CopyFile,
    ListDirectory,
    FindFile,
    ShowSpecs,
    ShowUptime,
    FileInfo,
    BatteryStatus,
    ShowHistory,
    ClearScreen,
    FindText,
    StartMatrix,
    RunPiano,
    Code,
    Write,
    ShowIpInfo,
    Calculator,
    Wifi,
    WifiConnect,
    Extract,
    Compress,
    Tasklist,
};

// The action's name as spelled above; empty for a value that names no action.
std::string_view actionName(Action action);
std::ostream& operator<<(std::ostream& out, Action action);

// What one line asks for: the table row (from 1; 0 when none matches), the action and its
// arguments.
struct Call {
    int row = 0;
    Action action = Action::Say;
    Args args;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Call& call);

// The first row of the command table that matches `line`, with its arguments cut out.
Call matchCommand(const std::string& line);
// Every form of every row, for completing command names.
std::vector<std::string_view> commandForms();
// Runs a matched call.
void runCall(const Call& call, CommandHistory& history);

// Each row's number and every action it may call, in the order of testing.
struct RowActions {
    int row;
    std::vector<Action> actions;
};
std::vector<RowActions> tableActions();

// Left and right of a " to ", " To " or " TO " (tried in that order); false when none occurs.
bool toSplit(const std::string& text, std::string& left, std::string& right);
// Left and right of the last space; false when there is none.
bool lastSpaceSplit(const std::string& text, std::string& left, std::string& right);

}  // namespace shell::detail
}  // namespace ondrix
