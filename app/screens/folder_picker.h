// FolderPicker: the platform's modal "choose a folder" panel. The desktop one
// runs the system dialog; tests and screenshots install a picker that answers
// with a chosen folder (or with none, as a cancelled panel does).
#pragma once

#include <QString>
#include <memory>
#include <optional>

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Runs the panel modally: a folder that may be created in it, with `prompt`
  // on its confirming button and `message` above it; nothing when the user
  // cancels.
  virtual std::optional<QString> chooseFolder(const QString& prompt, const QString& message) = 0;

  // The picker in use: the desktop's unless one was installed.
  static FolderPicker& current();
  // Installs `picker` (none brings back the desktop's).
  static void install(std::unique_ptr<FolderPicker> picker);
};

// Always answers with one fixed choice.
class FixedFolderPicker : public FolderPicker {
 public:
  explicit FixedFolderPicker(std::optional<QString> choice) : choice_(std::move(choice)) {}
  std::optional<QString> chooseFolder(const QString&, const QString&) override { return choice_; }

 private:
  std::optional<QString> choice_;
};
