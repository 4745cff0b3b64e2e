// halvorn-shots: renders named screens of the app into PNG files, offscreen,
// in the light and the dark appearance, at 1x and 2x:
//   halvorn-shots --out DIR [--screen NAME]... [--appearance light|dark] [--scale N]
// Files are named NAME-APPEARANCE@Nx.png. Without --scale the tool runs
// itself once per scale, because Qt fixes the device pixel ratio when the
// application starts; with several screens it runs itself once per screen,
// because each state of the model is a model of its own (states.h). Those
// children are waited for without a deadline: each of their own waits has one
// (settleState), so a child that cannot settle ends with a failure.
#include "backup_model.h"
#include "backup_model_singleton.h"
#include "palette_singleton.h"
#include "states.h"
#include "testing/test_platform.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <map>
#include <memory>

Q_IMPORT_QML_PLUGIN(Halvorn_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_KitPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ScreensPlugin)

namespace {

// The screens the tool knows: name and the QML file that shows it.
const std::map<QString, QString>& screens() {
  static const std::map<QString, QString> all = {
      {QStringLiteral("gallery"), QStringLiteral("qrc:/qt/qml/Halvorn/Shots/Gallery.qml")},
      {QStringLiteral("mark"), QStringLiteral("qrc:/qt/qml/Halvorn/Shots/Mark.qml")},
      {QStringLiteral("tray"), QStringLiteral("qrc:/qt/qml/Halvorn/Shots/Tray.qml")},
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
  std::fprintf(stderr,
               "halvorn-shots: %s\nusage: halvorn-shots --out DIR [--screen NAME]... "
               "[--appearance light|dark] [--scale N]\n",
               why);
  return 2;
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (i + 1 >= argc) return std::nullopt;
    const QString value = QString::fromLocal8Bit(argv[++i]);
    if (arg == QLatin1String("--out"))
      o.out = value;
    else if (arg == QLatin1String("--screen"))
      o.screens << value;
    else if (arg == QLatin1String("--appearance"))
      o.appearances = {value};
    else if (arg == QLatin1String("--scale"))
      o.scale = value;
    else
      return std::nullopt;
  }
  if (o.out.isEmpty()) return std::nullopt;
  if (o.screens.isEmpty()) {
    for (const auto& [name, file] : screens()) o.screens << name;
    for (const auto& [name, state] : shotStates()) o.screens << name;
  }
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
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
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

// Runs this program once per screen at the given scale.
int renderEachScreen(int argc, char** argv, const Options& options) {
  QCoreApplication app(argc, argv);
  for (const QString& screen : options.screens) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments{"--out", options.out, "--screen", screen, "--scale", options.scale};
    if (options.appearances.size() == 1) arguments << "--appearance" << options.appearances.front();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
      std::fprintf(stderr, "halvorn-shots: rendering %s failed\n", qPrintable(screen));
      return 1;
    }
  }
  return 0;
}

// The stand-in engine: the fixture's answer to each action (states.h), or
// to the action for the value of its first option ("<action>-<value>").
const char* kStandInEngine = R"(#!/bin/sh
here=$(dirname "$0")
status=0
delay=0
history=
action=$1
[ -n "$3" ] && [ -f "$here/answers/$1-$3.json" ] && action="$1-$3"
[ -f "$here/answers/$action.sh" ] && . "$here/answers/$action.sh"
[ "$delay" -gt 0 ] && sleep "$delay"
if [ -n "$history" ]; then
  for argument; do [ "$previous" = --state ] && state=$argument; previous=$argument; done
  for file in status.json "$history"; do
    sed "s/\"@PID@\"/$$/" "$here/answers/$action.record" > "$state/$file.part" && mv "$state/$file.part" "$state/$file"
  done
fi
[ -f "$here/answers/$1.err" ] && cat "$here/answers/$1.err" >&2
if [ -f "$here/answers/$action.json" ]; then cat "$here/answers/$action.json"; else echo '{"ok": true}'; fi
exit "$status"
)";

// The one model of a state's process, handed to QML as its BackupModel.
BackupModel* shotModel = nullptr;

// Makes the state's fixture and model; false when the fixture cannot be made.
bool makeModel(const ShotState& state, const QTemporaryDir& folder) {
  auto* platform = new TestPlatform;
  static ShotFixture fixture;
  fixture = {folder.path(), folder.filePath("state"), folder.filePath("Resources"), platform};
  ShotFixture::current = &fixture;
  for (const QString& path : {fixture.state, fixture.resources, folder.filePath("home")})
    QDir().mkpath(path);
  QFile engine(QDir(fixture.resources).filePath("halvorn-engine"));
  if (!engine.open(QIODevice::WriteOnly) || engine.write(kStandInEngine) < 0) return false;
  engine.close();
  engine.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("HOME", folder.filePath("home").toUtf8());
  // Every state but a first start has settings.
  fixture.write("settings.json", "{}");
  if (state.prepare) state.prepare(fixture);
  platform->clock->time = shotTime();
  platform->processes->table.insert(4242, true);
  AppPlatform made = platform->make({"halvorn-shots", "--state", fixture.state}, fixture.resources,
                                    folder.filePath("default-state"));
  made.shortVersion = QStringLiteral("1.0.0");
  made.buildVersion = QStringLiteral("214");
  shotModel = new BackupModel(std::move(made));
  // The stand-ins now belong to the model; the pointers stay for the states' acts.
  BackupModelSingleton::setInstance(shotModel);
  return true;
}

// Waits until the model has no engine action in flight but the ones the
// state holds open, then until the scene has drawn a frame after their
// answers; false (and a line on standard error) when either never happens.
bool settleState(QQuickWindow& view, const QString& name, int held) {
  if (!settleEngine(*shotModel, held)) {
    std::fprintf(stderr, "halvorn-shots: %s: the engine's answers never came\n", qPrintable(name));
    return false;
  }
  bool drawn = false;
  const QMetaObject::Connection frame =
      QObject::connect(&view, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
  view.update();
  const bool ok = waitUntil([&drawn] { return drawn; });
  QObject::disconnect(frame);
  if (!ok) std::fprintf(stderr, "halvorn-shots: %s: the scene drew no frame\n", qPrintable(name));
  return ok;
}

// A window that shows a screen: the view of its QML file, or the app's own
// main window, menu bar included, made by the view's engine.
struct ShownWindow {
  QQuickView view;
  std::unique_ptr<QObject> mainWindow;
  QQuickWindow* window = &view;
  QQuickItem* root = nullptr;
};

// Shows `source` in the view with `initial` properties, or the main window
// when `menu`; false, with the errors on standard error, when it cannot be
// loaded.
bool show(ShownWindow& shown, bool menu, const QString& source, const QVariantMap& initial) {
  // Qt 6.4 does not look for modules in the resources by itself.
  shown.view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  if (menu) {
    QQmlComponent component(shown.view.engine(),
                            QUrl(QStringLiteral("qrc:/qt/qml/Halvorn/Shell/Main.qml")));
    shown.mainWindow.reset(component.create());
    shown.window = qobject_cast<QQuickWindow*>(shown.mainWindow.get());
    if (!shown.window) {
      std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
      return false;
    }
    shown.root = shown.window->contentItem();
    return true;
  }
  shown.view.setResizeMode(QQuickView::SizeViewToRootObject);
  shown.view.setInitialProperties(initial);
  shown.view.setSource(QUrl(source));
  if (shown.view.status() != QQuickView::Ready) {
    for (const auto& error : shown.view.errors())
      std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return false;
  }
  shown.view.show();
  shown.root = shown.view.rootObject();
  return true;
}

// Writes the window's picture in each appearance asked for, as
// NAME-APPEARANCE@Nx.png; false when a frame or a file could not be made.
bool savePictures(ShownWindow& shown, const QString& name, const Options& options, bool menu,
                  int held) {
  for (const QString& appearance : options.appearances) {
    Palette::instance()->setAppearance(appearance);
    if (menu) {
      // The window's colours follow the palette by their bindings: a
      // frame drawn after the change shows them.
      if (!settleState(*shown.window, name, held)) return false;
    } else {
      shown.view.setColor(Palette::instance()->window());
      settle(shown.view);
    }
    const QImage image = shown.window->grabWindow();
    const QString file =
        QDir(options.out)
            .filePath(QStringLiteral("%1-%2@%3x.png").arg(name, appearance, options.scale));
    if (image.isNull() || !image.save(file)) {
      std::fprintf(stderr, "halvorn-shots: could not write %s\n", qPrintable(file));
      return false;
    }
    std::printf("%s\n", qPrintable(file));
  }
  return true;
}

// Renders the screen or state `name`: 0 when its pictures were written, 2
// when there is no such screen, 1 on any other failure.
int renderScreen(const QString& name, const Options& options, const QTemporaryDir& folder) {
  const auto screen = screens().find(name);
  const auto found = shotStates().find(name);
  const ShotState* state = found != shotStates().end() ? &found->second : nullptr;
  if (screen == screens().end() && !state) {
    QStringList names;
    for (const auto& [known, file] : screens()) names << known;
    for (const auto& [known, shot] : shotStates()) names << known;
    std::fprintf(stderr, "halvorn-shots: no screen named %s; the screens are:\n%s\n",
                 qPrintable(name), qPrintable(names.join(QLatin1Char('\n'))));
    return 2;
  }
  QString source = screen != screens().end() ? screen->second : QString();
  QVariantMap initial;
  if (state) {
    if (!makeModel(*state, folder)) return 1;
    const bool panel = state->view == QLatin1String("panel");
    source = panel ? QStringLiteral("qrc:/qt/qml/Halvorn/Shots/Panel.qml")
                   : QStringLiteral("qrc:/qt/qml/Halvorn/Shots/Dashboard.qml");
    if (!panel) initial.insert("screen", state->section);
    if (state->view == QLatin1String("minimum")) {
      initial.insert("width", 960);
      initial.insert("height", 660);
    }
  }
  const bool menu = state && state->view == QLatin1String("menu");
  ShownWindow shown;
  if (!show(shown, menu, source, initial)) return 1;
  if (state) {
    if (!settleState(*shown.window, name, state->held)) return 1;
    if (state->act) state->act(*shotModel, shown.root);
    if (!settleState(*shown.window, name, state->held)) return 1;
  }
  return savePictures(shown, name, options, menu, state ? state->held : 0) ? 0 : 1;
}

int render(int argc, char** argv, const Options& options) {
  qputenv("QT_SCALE_FACTOR", options.scale.toLocal8Bit());
  // The texts of times are those of one zone and one language, so the
  // pictures do not drift.
  qputenv("TZ", "UTC");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
  // The software renderer needs no GPU or display and draws the same every time.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  QDir().mkpath(options.out);

  QTemporaryDir folder;
  for (const QString& name : options.screens) {
    if (const int failed = renderScreen(name, options, folder)) return failed;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) return usage("missing or unknown arguments");
  if (options->scale.isEmpty()) return renderEveryScale(argc, argv);
  if (options->screens.size() > 1) return renderEachScreen(argc, argv, *options);
  return render(argc, argv, *options);
}
