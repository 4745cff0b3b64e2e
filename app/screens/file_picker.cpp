#include "file_picker.h"

#include <QFileDialog>

namespace {

FilePicker::Chooser& injected() {
  static FilePicker::Chooser chooser;
  return chooser;
}

std::optional<QString> panel(bool files) {
  const QString path = files ? QFileDialog::getOpenFileName() : QFileDialog::getExistingDirectory();
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace

QVariant FilePicker::choose(bool files) const {
  const std::optional<QString> path = injected() ? injected()(files) : panel(files);
  return path ? QVariant(*path) : QVariant();
}

void FilePicker::inject(Chooser chooser) { injected() = std::move(chooser); }
