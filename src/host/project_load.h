// Loading and saving projects from Logo: the loadproject flow, load, .load, save to the
// clipboard and to memory, and the main object's primitives of files, paths and projects.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "interp/context.h"
#include "objects/object_text.h"
#include "host/project_file.h"

namespace qm {

class tMainLogoObject;

// Loads a project as the engine's own start does: the path as the command line gives it,
// resolved as a project, into a clean engine; then, with startup, its startup procedure.
void loadProject(ProcessContext& cx, const std::string& path, bool startup = true);

enum LoadKind { lkPlain, lkStartup, lkErased };

// Runs a project text against the main object (see project_load.cpp for the order of work).
// `fileName` is the resolved name in Logo form; with recordFolder its folder becomes the
// project folder.
void readProject(ProcessContext& cx, const ProjectContents& project, const NamedValues& pairs,
                 const std::string& fileName, bool recordFolder, LoadKind kind);

// The project text of everything (or of what `what` names) with save ids, and the images it
// refers to, numbered from 1. `target` is written into the header line.
struct WrittenProject {
    std::string text;
    std::vector<std::uint8_t> container;
};
WrittenProject writeProject(ProcessContext& cx, const std::string& target, tlogoobject* what);

// Objects between engines (the net object's sendObject and receiveObject): the project stream of
// what `what` names (a word or a list as save takes it; nil or the empty list for everything), and
// the reading of such a stream into the running engine with a list of name/value pairs, as load
// reads a file (error 6 when the pairs are no list, the file errors when the stream is damaged).
std::vector<std::uint8_t> writeProjectStream(ProcessContext& cx, tlogoobject* what);
void readProjectStream(ProcessContext& cx, std::span<const std::uint8_t> stream, tlogoobject* pairs);

// The command line that starts the engine again in another language: the engine, the window,
// the project exactly as loadproject received it, then the switches, one argument each.
std::vector<std::string> restartArguments(const std::string& engine, const std::string& windowId,
                                          const std::string& project, bool startup);

// How loadproject gets a project of another language run: the program starts a fresh copy of
// the engine in that language, once this one has closed, with `projectFile` (a file of this
// system) and the startup procedure run or not. False when it cannot: loadproject fails then
// with error 182. Without a handler (the default) no restart is possible.
using RestartHandler = std::function<bool(const std::string& projectFile, bool startup)>;
void setRestartHandler(RestartHandler handler);

void registerProjectPrimitives(tMainLogoObject& main);

// A file named by a Logo program, of a path kind, read through the engine's one file opening (a
// FileReader for the subsystems below the host), and the same as a file of this system (a
// RealFileFinder: copied out when it lies in the exe stream).
std::vector<std::uint8_t> readNamedFile(int kind, const std::string& name);
std::string realNamedFile(int kind, const std::string& name);
// The same as a file of this system when the engine's file opening reads it from one (a
// DiskFileFinder), else empty.
std::string diskNamedFile(int kind, const std::string& name);
// Called once the engine's own objects (its classes and the main window) are made: every object
// made from now on is the project's, erased with it and written when it is saved.
void beginProjectObjects();

} // namespace qm
