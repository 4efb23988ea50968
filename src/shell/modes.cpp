/*
 * Prints the help and version texts and answers the lines typed while talk or game mode is on.
 * Static tables drive the work: the help screen is laid out from one, and a typed line is compared
 * with the phrases or forms of another until one is equal. The completion lists are read from
 * those same tables, so a new row is both answered and offered by Tab. Either mode ends by
 * clearing its flag from shell.hpp, which the shell loop reads for its next prompt and line.
 */
#include "shell/modes.hpp"

#include <iostream>
#include <string_view>

#include "games/ascii_invaders.hpp"
#include "games/pong.hpp"
#include "games/snake.hpp"
#include "games/tetris.hpp"
#include "games/tic_tac_toe.hpp"
#include "shell/shell.hpp"

namespace ondrix {
namespace {

// Text for one line of the help screen. Nothing here is consulted when a command runs, so
// rewording a row doesn't change what the shell accepts.
struct HelpRow {
    std::string_view name;
    bool spaced;  // a space after the first "-"
    std::string_view description;
    std::string_view usage;
};

const HelpRow HELP_ROWS[] = {
    {"talk", true, "Enter Talk Mode", "talk"},
    {"help", true, "Show this menu", "help"},
    {"versin", true, "Show Ondrix version", "version"},
    {"read", true, "Read a file", "read <file path> / read from <directory> <file> / read <file>"},
    {"color", true, "Gives a color to your text", "color <color> / color <R;G;B> / color reset"},
    {"song", true, "Makes a random beep song", "song / song <long/small>"},
    {"time", true, "shows time", "time"},
    {"date", true, "shows date", "date"},
    {"create", false, "creates files",
     "create <file> / create <file> to <directory> / create <file path>"},
    {"print", false, "prints text",
     "print <text> / print <text> -<color> / print <text> -<number> / print <text> -<color> "
     "-<number>"},
    {"stopwatch", false, "a stop watch", "stopwatch"},
    {"timer", false, "a timer",
     "timer <time> <message> / timer <time> <message> -<silent/quiet/normal/loud>"},
    {"tree", false, "shows folders, like in windows", "tree / tree <folder path>"},
    {"location", false, "shows current folder location", "location"},
    {"cd", false, "change folder location youre in",
     "cd <directory> / cd <file path> ('change directory' instead of 'cd' also works the same)"},
    {"delete", false, "deletes file and folders",
     "delete <file/folder> / delete <file> from <folder> / delete from <folder> <file> / delete "
     "<file path>"},
    {"copy", false, "copies file",
     "copy <file/path> / copy <file/path> to <folder/path> / copy to <folder/path> <file/path>"},
    {"move", false, "moves file's lcoation",
     "move <file> to <folder> / move <file> to <folder path> / move <file path> to <folder> / "
     "move <file path> to <folder path>"},
    {"ls", false, "list folders and files",
     "ls / ls <folder path>  ('list' instead of 'ls' also works the same)"},
    {"find", false, "find a file or folder", "find <file> / find <folder> <file>"},
    {"specs", false, "shows your specs", "specs"},
    {"uptime", false, "shows terminal`s uptime", "uptime"},
    {"mkdir", false, "create direktories(folders)",
     "mkdir <folder> / mkdir <folder> to <path> / mkdir to <path> <folder>  ('create folder' "
     "instead of 'mkdir' also works the same)"},
    {"info", false, "shows file/folder infos",
     "info <file> / info <file path> / info <folder> / info <folder path>"},
    {"battery", false, "shows battery status", "battery"},
    {"rename", false, "rename file",
     "rename <file/path> to <new name/file path> / rename <file/path> from <folder/path> to <new "
     "name/file path>"},
    {"history", false, "shows last commands", "history / history <number>"},
    {"clear", false, "clears the terminal", "clear"},
    {"findtext", false, "find text from a file", "findtext <text>"},
    {"matrix", false, "cool matrix effect", "matrix"},
    {"piano", false, "yes, you read it right, piano", "piano"},
    {"code", false, "literally nano", "code <file> / code <file path>"},
    {"write", false, "write stuff inside txt files", "write <file> / write <file path>"},
    {"ip", false, "doxes yourself", "ip"},
    {"calculator", false, "enter calculator mode", "calculator"},
    {"extract", false, "extracts archive",
     "extract <archive> / extract <archive> <folder/path> / extract <archive> to <folder/path>"},
    {"compress", false, "compresses folders",
     "compress <file/folder> / compress <file/folder> <folder/path> / compress <file/folder> to "
     "<folder/path>"},
    {"tasklist", false, "shows running tasks & system load",
     "tasklist / tasklist <number> / tasklist all"},
};

// Both offsets count the leading "*". The longest name, "calculator", takes 11 of the 12 columns;
// a description has 36 columns after the first "-", or 35 in a spaced row.
constexpr std::size_t NAME_END = 12;         // the first "-"
constexpr std::size_t DESCRIPTION_END = 49;  // the second "-"
// 67 + 13 + 67, so that the closing rule is as long as the heading with " ONDRIX HELP " in its
// middle.
constexpr std::size_t RULE_WIDTH = 147;

// Text already at or past `width` comes back unchanged: an overlong column pushes the rest of its
// line to the right, and nothing is cut off.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

struct Reply {
    std::string_view phrase;
    std::string_view reply;
};

// Compared exactly, case and punctuation included: "are you alive?" has an answer, "are you alive"
// has none. "exit" has no row because talkModeLoop handles it before searching.
const Reply TALK_REPLIES[] = {
    {"hello", "Greetings, Captain!"},
    {"how are you", "All systems operational."},
    {"who are you", "I am Ondrix Terminal."},
    {"mommy", "QUILMET!!!"},
    {":3", "Nya~ :3"},
    {"What is your purpose?", "To be a slave :("},
    {"are you alive?", "No."},
    {"skibidi toilet", "Very tuff sigma absolute cinema"},
};

void listGames() {
    std::cout << "========== GAMES ==========\n"
              << "snake\n"
              << "AsciiInvaders\n"
              << "pong\n"
              << "tic\n"
              << "tetris\n"
              << "coming soon...\n"
              << "===========================\n"
              << std::flush;
}

struct GameRow {
    // The strings behind this list live as long as the table only because the rows are initialised
    // in place. A row assembled from a temporary list would be left with dangling forms.
    std::initializer_list<std::string_view> forms;
    void (*run)();
};

// Forms are exact spellings, so each variant in capitals needs an entry of its own. Rows are tried
// from the top and the first equal form wins.
const GameRow GAME_ROWS[] = {
    {{"exit"},
     [] {
         gameMode = false;
         std::cout << "Leaving Gaming Mode..." << std::endl;
     }},
    {{"games"}, listGames},
    {{"play snake", "Play snake", "PLAY snake"}, snakeGame},
    {{"play AsciiInvaders", "PLay AsciiInvaders", "PLAY AsciiInvaders", "play asciiinvaders"},
     AsciiInvadersGame},
    {{"help"}, showGameHelp},
    {{"play pong", "Play pong", "PLAY pong"}, pongGame},
    {{"play tic", "PLAY TIC", "Play tic"}, playTicTacToe},
    {{"play tetris", "Play Tetris", "PLAY TETRIS"}, handleTetrisCommand},
};

}  // namespace

// Collects the whole screen in one string and writes it once. For the first row, "*talk" is padded
// to 12 characters, "- " and the description follow, and the line is padded to 49 before the
// second "-" and the usage.
void showHelp() {
    std::string text = " \n";
    std::string equals(67, '=');
    text += equals + " ONDRIX HELP " + equals + "\n";
    for (const HelpRow& row : HELP_ROWS) {
        std::string line = "*";
        line += row.name;
        line = padded(line, NAME_END) + (row.spaced ? "- " : "-");
        line += row.description;
        line = padded(line, DESCRIPTION_END) + "-";
        line += row.usage;
        text += line + "\n";
    }
    text += std::string(RULE_WIDTH, '=') + "\n \n";
    std::cout << text << std::flush;
}

void showVersion() {
    std::cout << "Ondrix v0.04 very skibidi sigma omega epsilon" << std::endl;
}

void showGameHelp() {
    std::cout << "\n"
              << "======== GAME HELP ========\n"
              << "games       - Lists all games\n"
              << "help        - Shows this menu\n"
              << "exit        - Leave Gaming Mode\n"
              << "play+game   -play a game\n"
              << "===========================\n"
              << "\n"
              << std::flush;
}

// A line that equals no phrase, an empty one included, falls through to the last reply and leaves
// the mode on.
void talkModeLoop(std::string line) {
    if (line == "exit") {
        talkMode = false;
        std::cout << "Leaving Talk Mode..." << std::endl;
        return;
    }
    for (const Reply& reply : TALK_REPLIES) {
        if (line == reply.phrase) {
            std::cout << reply.reply << std::endl;
            return;
        }
    }
    std::cout << "I am too stupid to understand that." << std::endl;
}

void gameModeLoop(std::string line) {
    for (const GameRow& row : GAME_ROWS) {
        for (std::string_view form : row.forms) {
            if (line == form) {
                // The game runs inside this call, so the shell prompts again only once it returns.
                // Leaving both loops afterwards keeps the fallback message for lines that matched
                // nothing.
                row.run();
                return;
            }
        }
    }
    std::cout << "Unknown game command, atleast for me." << std::endl;
}

// Keeps table order and every spelling variant; "exit" comes along as a row of its own.
std::vector<std::string> gameModeWords() {
    std::vector<std::string> words;
    for (const GameRow& row : GAME_ROWS)
        words.insert(words.end(), row.forms.begin(), row.forms.end());
    return words;
}

std::vector<std::string> talkModePhrases() {
    // Added by hand since the reply table doesn't hold it; without it Tab couldn't offer the line
    // that leaves the mode.
    std::vector<std::string> phrases = {"exit"};
    for (const Reply& reply : TALK_REPLIES) phrases.emplace_back(reply.phrase);
    return phrases;
}

}  // namespace ondrix
