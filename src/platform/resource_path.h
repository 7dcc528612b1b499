// Where asset files live: every load turns its relative "assets/..." path into a full
// path here, so the game finds its files both in a plain checkout and when packaged.
#pragma once

#include <string>

// Joins the asset base directory with relative_path. Nothing is cached: the base is
// looked up afresh at every call, and the file is not checked for existence.
std::string resource_path(const std::string& relative_path);

// Advice for a player whose game finds no directory where relative_path should be: where to
// start it from, for a build that looks in the working directory. Empty when the directory is
// there, or when the build keeps its files beside its executable.
std::string asset_location_advice(const std::string& relative_path);
