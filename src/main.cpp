#include "shell/shell.hpp"

int main() {
    return ondrix::runShell();
}
