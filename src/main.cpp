#include "shell/shell.hpp"

int main() {
    ondrix::runShell();
    return 0;
}
