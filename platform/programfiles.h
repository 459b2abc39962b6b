#pragma once
// Where the running program and its loadable modules are, the one part of
// finding files that differs between operating systems. QtCore only, so
// vorb-cli can use it without loading any widgets.

#include <QString>

// The running program's own file, with links resolved; before an
// application object exists, so argv[0] is the fallback.
QString RunningProgramPath(const char *argv0);

// The file name of a loadable module (a CMake MODULE library) of this base
// name on this system.
QString ModuleFileName(const QString &baseName);

// The module of this base name that belongs to the running application:
// beside the program in the build tree, in the modules' folder once
// installed. Empty when it is in neither place. Needs the application
// object.
QString ModulePath(const QString &baseName);

// Where the user manual is, as the package installs it: in share/vorb/manual
// beside the program's bin folder. The build tree mirrors that place, so a
// program run from it finds the manual too.
QString ManualFile();
