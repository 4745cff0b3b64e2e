/*
 * Gives callers one folder picker for the process: the installed one, or else a desktop picker
 * that runs a modal Qt dialog.
 */
#include "folder_picker.h"

#include <QApplication>
#include <QFileDialog>

namespace {

class DesktopFolderPicker : public FolderPicker {
 public:
  std::optional<QString> chooseFolder(const QString& prompt, const QString& message) override {
    // The dialog needs the widgets application the desktop app runs.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
    QFileDialog dialog(nullptr, message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Cancelling and accepting without a selection both give no value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
  }
};

std::unique_ptr<FolderPicker>& installed() {
  // Owns the installed picker; null means the desktop one is used.
  static std::unique_ptr<FolderPicker> picker;
  return picker;
}

}  // namespace

FolderPicker& FolderPicker::current() {
  static DesktopFolderPicker desktop;
  return installed() ? *installed() : desktop;
}

// Destroys the picker installed before, so a reference to it from current() must not be kept
// across this call.
void FolderPicker::install(std::unique_ptr<FolderPicker> picker) { installed() = std::move(picker); }
