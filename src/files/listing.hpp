// Read-only views of the file system: listing, tree, find by name, file report.
#pragma once

#include <string>

namespace ondrix {

// 'ls [folder]' or 'list [folder]', given the whole line: names in three columns.
void listDirectory(std::string line);
// 'tree [folder]', given the whole line: the drawing and its totals.
void tree(std::string line);
// Draws the entries below `folder`, each line headed by `prefix`, and counts them.
void printTree(std::string folder, int& directories, int& files, std::string prefix);
// 'NAME' searches below the working folder, 'FOLDER NAME' below FOLDER.
void findFile(std::string text);
// Name, type, extension, size, location and last edit of one entry.
void fileInfo(std::string path);

}  // namespace ondrix
