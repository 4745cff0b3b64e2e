// Builds a small Linux host tree for tests of the Linux platform: the mount
// table, sysfs folders and links of block devices, /dev links and device
// files, and /proc entries of processes, laid out as the kernel shows them,
// under a temporary root folder.
#pragma once

#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

// The outcome of one tool run, shaped as ejection records it (code,
// standard output, standard error).
struct StepOutcome {
  int code = -1;
  std::string stdout;
  std::string stderr;
  bool operator==(const StepOutcome&) const = default;
};

class LinuxHostFixture {
 public:
  std::string root() const { return dir_.path(); }
  std::string path(const std::string& relative) const { return dir_ / relative; }

  // A whole disk at sys/devices/<parent>/block/<name>.
  void disk(const std::string& name, const std::string& number, const std::string& parent,
            bool removable = false) {
    std::string folder = "sys/devices/" + parent + "/block/" + name;
    device(name, number, folder);
    file(folder + "/removable", removable ? "1\n" : "0\n");
  }
  // The bus a folder of the device tree (below sys/devices) belongs to.
  void bus(const std::string& folder, const std::string& subsystem) {
    link("sys/devices/" + folder + "/subsystem", "/sys/bus/" + subsystem);
  }
  void partition(const std::string& disk, const std::string& name, const std::string& number) {
    std::string folder = folderOf(disk) + "/" + name;
    device(name, number, folder);
    file(folder + "/partition", "1\n");
  }
  // A device-mapper device over slaves, with its device-mapper UUID
  // ("CRYPT-LUKS2-…" for an open LUKS container) and a /dev/mapper link.
  void mapping(const std::string& name, const std::string& number, const std::string& mapperName,
               const std::string& dmUuid, const std::vector<std::string>& slaves) {
    std::string folder = "sys/devices/virtual/block/" + name;
    device(name, number, folder);
    file(folder + "/removable", "0\n");
    file(folder + "/dm/uuid", dmUuid + "\n");
    file(folder + "/dm/name", mapperName + "\n");
    for (const auto& slave : slaves) {
      link(folder + "/slaves/" + slave, "/" + folderOf(slave));
      link(folderOf(slave) + "/holders/" + name, "/" + folder);
    }
    link("dev/mapper/" + mapperName, "/dev/" + name);
  }
  // A loop device with its backing file.
  void loop(const std::string& name, const std::string& number, const std::string& backingFile) {
    std::string folder = "sys/devices/virtual/block/" + name;
    device(name, number, folder);
    file(folder + "/removable", "0\n");
    file(folder + "/loop/backing_file", backingFile + "\n");
    link("sys/block/" + name, "/" + folder);
  }
  // What the device manager's links say of a device.
  void uuidLink(const std::string& uuid, const std::string& name) {
    link("dev/disk/by-uuid/" + uuid, "/dev/" + name);
  }
  void labelLink(const std::string& encodedLabel, const std::string& name) {
    link("dev/disk/by-label/" + encodedLabel, "/dev/" + name);
  }
  // One line of the mount table; the texts as the kernel writes them (escaped).
  void mount(const std::string& number, const std::string& mountPoint, const std::string& type,
             const std::string& source, const std::string& options = "rw,relatime",
             const std::string& superOptions = "rw", const std::string& fsRoot = "/") {
    ++mountId_;
    mountTable_ += std::to_string(mountId_) + " 1 " + number + " " + fsRoot + " " + mountPoint +
                   " " + options + " shared:1 - " + type + " " + source + " " + superOptions + "\n";
    file("proc/self/mountinfo", mountTable_);
  }
  // A process with its arguments and, optionally, its current folder and open files.
  void process(int pid, const std::vector<std::string>& arguments, const std::string& cwd = "/",
               const std::vector<std::string>& openFiles = {}, const std::string& maps = "") {
    std::string folder = "proc/" + std::to_string(pid);
    std::string commandLine;
    for (const auto& argument : arguments) commandLine += argument + '\0';
    file(folder + "/cmdline", commandLine);
    link(folder + "/cwd", cwd);
    link(folder + "/root", "/");
    if (!arguments.empty()) link(folder + "/exe", arguments.front());
    makeDirs(path(folder + "/fd"));
    for (std::size_t i = 0; i < openFiles.size(); ++i) {
      link(folder + "/fd/" + std::to_string(i + 3), openFiles[i]);
    }
    file(folder + "/maps", maps);
  }

  void file(const std::string& relative, const std::string& content) {
    makeDirs(splitFolder(path(relative)));
    writeFile(path(relative), content);
  }
  // A link whose target is given from the root ("/sys/bus/usb"), stored as
  // a relative link the way sysfs and the device manager store theirs.
  void link(const std::string& relative, const std::string& target) {
    std::string at = path(relative);
    makeDirs(splitFolder(at));
    std::string stored = target;
    if (!target.empty() && target.front() == '/' && !isHostPath(target)) {
      std::string up;
      for (char c : relative) {
        if (c == '/') up += "../";
      }
      stored = up + target.substr(1);
    }
    ::unlink(at.c_str());
    if (::symlink(stored.c_str(), at.c_str()) != 0) throw std::runtime_error("symlink " + at);
  }

 private:
  void device(const std::string& name, const std::string& number, const std::string& folder) {
    file(folder + "/dev", number + "\n");
    makeDirs(path(folder + "/slaves"));
    makeDirs(path(folder + "/holders"));
    link("sys/class/block/" + name, "/" + folder);
    link("sys/dev/block/" + number, "/" + folder);
    folders_.push_back({name, folder});
  }
  std::string folderOf(const std::string& name) const {
    for (const auto& [known, folder] : folders_) {
      if (known == name) return folder;
    }
    throw std::runtime_error("no device " + name);
  }
  static std::string splitFolder(const std::string& path) {
    return path.substr(0, path.rfind('/'));
  }
  // Links of processes name host paths (cwd, open files), kept absolute.
  bool isHostPath(const std::string& target) const {
    for (const char* inside : {"/sys/", "/dev/"}) {
      if (target.rfind(inside, 0) == 0) return false;
    }
    return true;
  }

  TempDir dir_;
  std::string mountTable_;
  int mountId_ = 20;
  std::vector<std::pair<std::string, std::string>> folders_;
};
