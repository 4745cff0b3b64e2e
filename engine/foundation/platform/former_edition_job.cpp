/*
 * Compares the trimmed command line as a whole with texts built from the home folder, so one more
 * argument or another shell is no match.
 */
#include "foundation/platform/former_edition_job.h"

#include <string>

#include "foundation/paths.h"
#include "foundation/text.h"

bool runsFormerEditionJob(std::string_view commandLine) {
  std::string command = Text::trimHorizontalWhitespace(commandLine);
  std::string folder = Paths::home() + "/.local/bin/";
  for (const char* script : {"larkspan.sh", "larkspan-git.sh"}) {
    std::string path = folder + script;
    // Three forms per script: under bash, under sh, and by itself.
    if (Text::equal(command, "/bin/bash " + path) || Text::equal(command, "/bin/sh " + path) ||
        Text::equal(command, path)) {
      return true;
    }
  }
  return false;
}
