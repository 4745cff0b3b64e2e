// The desktop's file manager and the user's standard folders.
#pragma once

#include <QString>

class Workspace {
 public:
  virtual ~Workspace() = default;
  // Opens a folder in the file manager; false when it could not.
  virtual bool open(const QString& folder) = 0;
  // Shows `path` selected in its folder, where the file manager offers it;
  // otherwise opens the folder that holds it.
  virtual void reveal(const QString& path) = 0;
  // The user's home folder, and the Desktop folder (empty when there is none).
  virtual QString homeFolder() const = 0;
  virtual QString desktopFolder() const = 0;
};
