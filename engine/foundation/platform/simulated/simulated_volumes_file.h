// The volumes file of halvorn-engine-sim: the facts of the simulated
// platform, kept as JSON so that tests, the demo and the application's tests
// can write it in a few lines.
//
//   {"state": {"internal": true, "encrypted": true},
//    "volumes": [{"uuid": "…", "name": "Backup A", "mount": "/abs/folder",
//                 "device": "disk4s1", "internal": false, "encrypted": true,
//                 "locked": false, "writable": true,
//                 "eject": {"failures": 0, "output": "", "timeout": false}}],
//    "attachedImages": ["/abs/Vault.sparsebundle"],
//    "formerEditionJob": false}
//
// Only "volumes" is required. "state" describes the volume of the state
// folder; it and each of its keys default to true. Of a volume, "uuid",
// "name", "mount", "device" and "internal" may be left out (absent, not
// reported); "mount" must be an absolute path (trailing slashes are
// dropped); "encrypted", "locked" and "writable" default to false; "eject"
// and its keys default to 0, "" and false. null counts as left out. Any
// other value of the wrong type is an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "foundation/platform/platform.h"

// How the simulated disk tool answers an ejection of a volume.
struct SimulatedEject {
  std::int64_t failures = 0;  // attempts that still fail (exit 1, output on standard error)
  std::string output;
  bool timeout = false;  // never answers within the time-out
  bool operator==(const SimulatedEject&) const = default;
};

struct SimulatedVolume {
  VolumeInfo info;  // mount: the folder as written in the file
  SimulatedEject eject;
  bool operator==(const SimulatedVolume&) const = default;
};

struct SimulatedVolumesFile {
  bool stateInternal = true;
  bool stateEncrypted = true;
  std::vector<SimulatedVolume> volumes;  // in file order
  std::vector<std::string> attachedImages;
  bool formerEditionJob = false;

  // Reads and checks the file; RuntimeFailure "Simulated volumes file <path>:
  // <problem>" when it cannot be read, is not JSON or has a field of the
  // wrong type.
  static SimulatedVolumesFile read(const std::string& path);
  // The same checks on a document already read.
  static SimulatedVolumesFile parse(const JSON& document, const std::string& path);

  // Rewrite the file atomically (Settings::atomicWrite), keeping every other
  // key as it stands. The volume is the first whose UUID, upper-cased, is
  // uuid upper-cased.
  //
  // Counts the volume's eject "failures" down by one when above zero and
  // answers true; false (and nothing written) when it was not above zero or
  // no volume matches.
  static bool consumeEjectFailure(const std::string& path, const std::string& uuid);
};
