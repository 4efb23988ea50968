// Showing, creating, renaming, deleting, moving and copying files; changing the working folder.
#pragma once

#include <string>

namespace ondrix {

void readFile(std::string path);
// `path` is already folder + "/" + file.
void readFileFrom(std::string path);
void createFolder(std::string path);
void createFolderTo(std::string parent, std::string name);
// An existing file keeps its contents.
void createFile(std::string path);
void createFileTo(std::string folder, std::string name);
void renameFile(std::string oldName, std::string newName);
void renameFileFrom(std::string folder, std::string oldName, std::string newName);
// Asks on standard input before removing a file that holds data.
void deleteFile(std::string path);
void moveFile(std::string destination, std::string source);
// Copies beside the source as stem + "_copy" + extension.
void copyFile(std::string source);
void copyFileTo(std::string destination, std::string source);
void changeDirectory(std::string path);
// The quoted working folder; the caller has printed "You are in: ".
void location();

}  // namespace ondrix
