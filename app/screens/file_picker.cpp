/*
 * Answers a request with the injected function when one is set, otherwise with a modal Qt dialog.
 * The QML overload goes through the static one, so an injected choice covers both.
 */
#include "file_picker.h"

#include <QApplication>
#include <QFileDialog>

namespace {

FilePicker::Chooser& injected() {
  // One instance for the process, created on first use; returning a reference lets inject replace
  // it.
  static FilePicker::Chooser chooser;
  return chooser;
}

std::optional<QString> panel(const FilePicker::Request& request) {
  // The dialog needs the widgets application the desktop app runs.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
  QFileDialog dialog(nullptr, request.message);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.files ? QFileDialog::ExistingFile : QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, !request.files);
  if (!request.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.prompt);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

}  // namespace

std::optional<QString> FilePicker::choose(const Request& request) {
  return injected() ? injected()(request) : panel(request);
}

QVariant FilePicker::choose(bool files) const {
  // With an empty prompt, panel leaves the confirming button's own label.
  const std::optional<QString> path = choose(Request{files, {}, {}});
  return path ? QVariant(*path) : QVariant();
}

void FilePicker::inject(Chooser chooser) {
  // An empty function tests false in choose, which brings the panel back.
  injected() = std::move(chooser);
}
