// The former edition's scheduled job, as the process lists show it.
#pragma once

#include <string_view>

// Whether a process's command line (its arguments joined by blanks) runs one
// of the former edition's two scripts in the home folder's ".local/bin", by
// itself or under "/bin/bash" or "/bin/sh", with no further arguments;
// horizontal white space at both ends does not count.
bool runsFormerEditionJob(std::string_view commandLine);
