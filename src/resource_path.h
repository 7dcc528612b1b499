// Where asset files live: every load turns its relative "assets/..." path into a full
// path here, so the game finds its files both in a plain checkout and when packaged.
#pragma once

#include <string>

// Joins the asset base directory with relative_path. Nothing is cached: the base is
// looked up afresh at every call, and the file is not checked for existence.
std::string resource_path(const std::string& relative_path);
