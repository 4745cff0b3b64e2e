// The desktop's file manager through QDesktopServices, and the selection of an
// item through the file manager's D-Bus interface (org.freedesktop.FileManager1
// ShowItems) where the session offers one; otherwise reveal opens the folder
// that holds the item.
#pragma once

#include "platform/workspace.h"

class DesktopWorkspace : public Workspace {
 public:
  bool open(const QString& folder) override;
  void reveal(const QString& path) override;
  QString homeFolder() const override;
  QString desktopFolder() const override;
};
