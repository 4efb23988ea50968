// Small helpers shared by the built-ins that reach outside the process.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ondrix {

// Sleeps for `ms` milliseconds.
void wait(int ms);

// Source of non-negative pseudo-random numbers; entry points pass `cRandom`, tests a fixed one.
using RandomSource = std::function<int()>;
int cRandom();

// Whether the system shell finds `name` on the search path.
bool commandExists(std::string_view name);

// `word` as one single-quoted word for the system shell.
std::string shellQuote(std::string_view word);

// `path` written so that no program reads it as an option ("-x"), a list file ("@x"), an
// editor command ("+x") or a remote archive ("host:x"): such relative paths get "./" in front;
// others stay as they are.
std::string plainPathArgument(std::string_view path);

// Runs `commandLine` through the system shell after flushing std::cout; returns system()'s status.
int runShellCommand(const std::string& commandLine);

// As runShellCommand, for a program that does part of the built-in's own work. system() has the
// shell ignore SIGINT and SIGQUIT while the program runs; when the program died of one, it is
// raised here too, so that Ctrl+C does what it does at any other moment.
int runOwnShellCommand(const std::string& commandLine);

}  // namespace ondrix
