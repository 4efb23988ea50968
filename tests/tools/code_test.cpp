// The code command at a terminal: a stub editor, then the real compilers and interpreters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/pty_session.hpp"
#include "support/stub_bin.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Sets just the search path and leaves the other options at their defaults.
PtyOptions withPath(const std::string& path) {
    PtyOptions options;
    options.path = path;
    return options;
}

// One shell runs the cases in order in its own folder, and the stub's log is compared at the end
// with the names the editor should have been given.
TEST(CodeTerminal, EditsThenCompilesAndRunsByExtension) {
    StubBin stubs;
    // The editor saves a new file only for fresh.py, as a user who types something would.
    stubs.add("nano", 0,
              "[ \"$1\" = fresh.py ] && echo 'print(\"made in the editor\")' > fresh.py");
    // pathFirst() lets the stub nano win over a real one while the compilers and interpreters of
    // the system can still be found.
    PtySession shell(withPath(stubs.pathFirst()));
    shell.expect("Captain> ");
    const fs::path& dir = shell.dir();
    // A template for program(), which replaces the two characters "%s" with the text to print. It
    // is valid as C and as C++, so it serves .c, .cpp, .CPP and .cc alike.
    const std::string cMain = "#include <stdio.h>\nint main(void) { puts(\"%s\"); return 0; }\n";
    auto program = [&](const std::string& says) {
        return std::string(cMain).replace(cMain.find("%s"), 2, says);
    };
    writeFile(dir / "hello.cpp", program("Hello, Captain"));
    writeFile(dir / "Main.CPP", program("caps compile as C++"));
    writeFile(dir / "my prog.c", program("a blank in the name"));
    writeFile(dir / "sub/rel.c", program("below the folder"));
    writeFile(dir / "far/abs.cc", program("run by its full path"));
    // The quote in this name and the blank in "my prog.c" would break a command line built without
    // quoting.
    writeFile(dir / "it's.py", "print(\"quoted python\")\n");
    writeFile(dir / "x.js", "console.log('node ran')\n");
    // Editors take an argument starting with "+" as a command to run. The log below therefore
    // expects "./" in front of this name, while the output shows it as typed.
    writeFile(dir / "+!touch pwned.py", "print(\"a name, not an editor command\")\n");
    writeFile(dir / "notes", "just text\n");
    writeFile(dir / "my.project/readme", "a dot in the folder\n");
    const std::string absolute = (dir / "far/abs.cc").string();

    struct Case {
        std::string line, output;
    };
    const Case cases[] = {
        {"code hello.cpp", "compiling...\n--- running hello ---\nHello, Captain\n"},
        {"Code Main.CPP", "compiling...\n--- running Main ---\ncaps compile as C++\n"},
        {"code my prog.c", "compiling...\n--- running my prog ---\na blank in the name\n"},
        {"code \t sub/rel.c \t", "compiling...\n--- running sub/rel ---\nbelow the folder\n"},
        {"code " + absolute, "compiling...\n--- running " +
                                 absolute.substr(0, absolute.size() - 3) +
                                 " ---\nrun by its full path\n"},
        {"code it's.py", "--- running it's.py ---\nquoted python\n"},
        {"CODE x.js", "--- running x.js ---\nnode ran\n"},
        {"code +!touch pwned.py",
         "--- running +!touch pwned.py ---\na name, not an editor command\n"},
        {"code fresh.py", "--- running fresh.py ---\nmade in the editor\n"},
        {"code notes",
         "saved. dont know how to run a \"(no extension)\" file yet though, only cpp/c/py/js so "
         "far\n"},
        {"code my.project/readme",
         "saved. dont know how to run a \".project/readme\" file yet though, only cpp/c/py/js so "
         "far\n"},
        {"code new.py", "hm, new.py doesnt exist, nothing to run\n"},
        {"code  \t ", "usage: code <filename>   e.g. code snake.cpp\n"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(unixLines(shell.command(test.line)), test.output) << test.line;
    // The program is put beside its source under the name without its extension, also when the
    // source lies in another folder.
    EXPECT_TRUE(fs::exists(dir / "hello"));
    EXPECT_TRUE(fs::exists(dir / "my prog"));
    EXPECT_TRUE(fs::exists(dir / "far/abs"));

    // Thirteen lines give twelve calls: the blank file name ends at the usage text before an
    // editor is opened. new.py is opened all the same, and found missing only after the editor has
    // closed without saving.
    std::vector<std::vector<std::string>> opened;
    for (const char* name : {"hello.cpp", "Main.CPP", "my prog.c", "sub/rel.c"})
        opened.push_back({name});
    opened.push_back({absolute});
    for (const char* name : {"it's.py", "x.js", "./+!touch pwned.py", "fresh.py", "notes",
                             "my.project/readme", "new.py"})
        opened.push_back({name});
    EXPECT_EQ(stubs.calls("nano"), opened);
}

// Only an earlier program of that name is compiled over; the user's other files stay.
TEST(CodeTerminal, CompilesOverOnlyAnEarlierProgram) {
    StubBin stubs;
    stubs.add("nano");
    PtySession shell(withPath(stubs.pathFirst()));
    shell.expect("Captain> ");
    const fs::path& dir = shell.dir();
    const std::string source = "#include <stdio.h>\nint main(void) { puts(\"new build\"); }\n";
    // Each source would compile to its name without ".c". The lines below occupy those names with
    // different things before the command runs.
    for (const char* name : {"report", "script", "built", "box", "piped", "empty"})
        writeFile(dir / (std::string(name) + ".c"), source);
    writeFile(dir / "report", "my quarterly report\n");
    writeFile(dir / "script", "#!/bin/sh\necho old script\n");
    // An empty file holds nothing that marks it as a program, so it counts as the user's.
    writeFile(dir / "empty", "");
    fs::create_directory(dir / "box");
    // Looking into a FIFO that nobody writes to would block, so its kind has to be known before it
    // is opened.
    ASSERT_EQ(mkfifo((dir / "piped").c_str(), 0600), 0);
    // A real first build, so that the later "code built.c" meets a program made by this very
    // command.
    ASSERT_EQ(unixLines(shell.command("code built.c")),
              "compiling...\n--- running built ---\nnew build\n");

    // There is no "compiling..." in this text: the refusal comes before the compiler is started.
    auto kept = [](const std::string& name) {
        return "captain, theres already a file named " + name +
               " here and it isnt a program i built, so i wont compile over it\n";
    };
    struct Case {
        std::string line, output;
    };
    const Case cases[] = {
        {"code report.c", kept("report")},
        {"code box.c", kept("box")},
        {"code piped.c", kept("piped")},
        {"code empty.c", kept("empty")},
        {"code script.c", "compiling...\n--- running script ---\nnew build\n"},
        {"code built.c", "compiling...\n--- running built ---\nnew build\n"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(unixLines(shell.command(test.line)), test.output) << test.line;
    // The refusals must leave what was there as it was, not merely print the message.
    EXPECT_EQ(readFileText(dir / "report"), "my quarterly report\n");
    EXPECT_EQ(readFileText(dir / "empty"), "");
    EXPECT_TRUE(fs::is_directory(dir / "box"));
}

TEST(CodeTerminal, CompileErrorsShowTheCompilerAndRunNothing) {
    StubBin stubs;
    stubs.add("nano");
    PtySession shell(withPath(stubs.pathFirst()));
    shell.expect("Captain> ");
    writeFile(shell.dir() / "bad.cpp", "int main() { return undeclaredThing; }\n");
    // The missing semicolon makes it fail. The name would be taken as an option by compiler and
    // editor alike, which is why the editor is expected to get "./-o.c".
    writeFile(shell.dir() / "-o.c", "int main(void) { return 0 }\n");
    for (const char* line : {"code bad.cpp", "code -o.c"}) {
        std::string output = unixLines(shell.command(line));
        // The compiler's wording is its own, so just the first line, the last line and the word
        // "error" between them are checked.
        EXPECT_TRUE(output.starts_with("compiling...\n")) << output;
        EXPECT_NE(output.find("error"), std::string::npos) << output;
        EXPECT_TRUE(output.ends_with("didnt compile, check the errors above\n")) << output;
        EXPECT_EQ(output.find("--- running"), std::string::npos) << output;
    }
    // Shows that the compiler's own message reached the terminal and not just a summary.
    EXPECT_NE(shell.transcript().find("undeclaredThing"), std::string::npos);
    EXPECT_EQ(stubs.calls("nano"),
              (std::vector<std::vector<std::string>>{{"bad.cpp"}, {"./-o.c"}}));
}

TEST(CodeTerminal, FirstEditorFoundAndMissingInterpreters) {
    StubBin stubs;
    PtySession shell(withPath(stubs.path()));  // nothing but the stubs
    shell.expect("Captain> ");
    // The files exist, so the messages below are about missing programs and not about missing
    // files.
    for (const char* name : {"notes", "x.py", "x.js"}) writeFile(shell.dir() / name, "text\n");
    const std::string saved =
        "saved. dont know how to run a \"(no extension)\" file yet though, only cpp/c/py/js so "
        "far\n";

    EXPECT_EQ(unixLines(shell.command("code notes")),
              "captain,no editor on this system (checked nano, vim, vi) so i cant open notes\n");
    // Added from the least to the most preferred. The newcomer has to take over from those already
    // there, which its single logged call proves.
    for (const char* editor : {"vi", "vim", "nano"}) {
        stubs.add(editor);
        EXPECT_EQ(unixLines(shell.command("code notes")), saved) << editor;
        EXPECT_EQ(stubs.calls(editor).size(), 1u) << editor;
    }
    // An editor is present by now, so the file is opened first and the missing interpreter is
    // noticed afterwards.
    EXPECT_EQ(unixLines(shell.command("code x.py")), "no python3 on this machine, cant run it\n");
    EXPECT_EQ(unixLines(shell.command("code x.js")), "no node on this machine, cant run it\n");
}

}  // namespace
