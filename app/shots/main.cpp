// halvorn-shots: renders named screens of the app into PNG files, offscreen,
// in the light and the dark appearance, at 1x and 2x:
//   halvorn-shots --out DIR [--screen NAME]... [--appearance light|dark] [--scale N]
// Files are named NAME-APPEARANCE@Nx.png. Without --scale the tool runs
// itself once per scale, because Qt fixes the device pixel ratio when the
// application starts.
#include "palette_singleton.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <map>

Q_IMPORT_QML_PLUGIN(Halvorn_KitPlugin)

namespace {

// The screens the tool knows: name and the QML file that shows it.
const std::map<QString, QString>& screens() {
  static const std::map<QString, QString> all = {
      {QStringLiteral("gallery"), QStringLiteral("qrc:/qt/qml/Halvorn/Shots/Gallery.qml")},
      {QStringLiteral("mark"), QStringLiteral("qrc:/qt/qml/Halvorn/Shots/Mark.qml")},
  };
  return all;
}

struct Options {
  QString out;
  QStringList screens;
  QStringList appearances = {QStringLiteral("light"), QStringLiteral("dark")};
  QString scale;
};

int usage(const char* why) {
  std::fprintf(stderr, "halvorn-shots: %s\nusage: halvorn-shots --out DIR [--screen NAME]... "
                       "[--appearance light|dark] [--scale N]\n", why);
  return 2;
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (i + 1 >= argc) return std::nullopt;
    const QString value = QString::fromLocal8Bit(argv[++i]);
    if (arg == QLatin1String("--out")) o.out = value;
    else if (arg == QLatin1String("--screen")) o.screens << value;
    else if (arg == QLatin1String("--appearance")) o.appearances = {value};
    else if (arg == QLatin1String("--scale")) o.scale = value;
    else return std::nullopt;
  }
  if (o.out.isEmpty()) return std::nullopt;
  if (o.screens.isEmpty())
    for (const auto& [name, file] : screens()) o.screens << name;
  return o;
}

// Runs this program once per scale and reports the first failure.
int renderEveryScale(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments().mid(1);
  for (const char* scale : {"1", "2"}) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments + QStringList{"--scale", scale});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
      std::fprintf(stderr, "halvorn-shots: rendering at %sx failed\n", scale);
      return 1;
    }
  }
  return 0;
}

// Lets layouts finish and the window take the root item's final size; the
// kit has no animations, so the frame after that is the one to keep.
void settle(QQuickView& view) {
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::processEvents();
    const QSize size = view.rootObject()->size().toSize();
    if (view.size() == size) break;
    view.resize(size);
  }
  QCoreApplication::processEvents();
}

int render(int argc, char** argv, const Options& options) {
  qputenv("QT_SCALE_FACTOR", options.scale.toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
  // The software renderer needs no GPU or display and draws the same every time.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  QDir().mkpath(options.out);

  for (const QString& name : options.screens) {
    const auto screen = screens().find(name);
    if (screen == screens().end()) {
      std::fprintf(stderr, "halvorn-shots: no screen named %s\n", qPrintable(name));
      return 2;
    }
    QQuickView view;
    // Qt 6.4 does not look for modules in the resources by itself.
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.setSource(QUrl(screen->second));
    if (view.status() != QQuickView::Ready) {
      for (const auto& error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
      return 1;
    }
    view.show();
    for (const QString& appearance : options.appearances) {
      Palette::instance()->setAppearance(appearance);
      view.setColor(Palette::instance()->window());
      settle(view);
      const QImage image = view.grabWindow();
      const QString file = QDir(options.out).filePath(
          QStringLiteral("%1-%2@%3x.png").arg(name, appearance, options.scale));
      if (image.isNull() || !image.save(file)) {
        std::fprintf(stderr, "halvorn-shots: could not write %s\n", qPrintable(file));
        return 1;
      }
      std::printf("%s\n", qPrintable(file));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) return usage("missing or unknown arguments");
  if (options->scale.isEmpty()) return renderEveryScale(argc, argv);
  return render(argc, argv, *options);
}
