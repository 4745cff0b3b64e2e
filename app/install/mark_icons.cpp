// halvorn-mark-icons FOLDER: draws the app's icon, the full mark, at each
// size of the desktop's icon theme into FOLDER/hicolor/NxN/apps/
// halvorn-backup.png, for the install rules.
#include "vault_mark.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: halvorn-mark-icons FOLDER\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (const int side : {16, 24, 32, 48, 64, 128, 256, 512}) {
    const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(side);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    VaultMark::drawFull(painter, side);
    painter.end();
    if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/halvorn-backup.png"))) {
      std::fprintf(stderr, "halvorn-mark-icons: could not write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
