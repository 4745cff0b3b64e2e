// The baseline of bench/app.sh: an empty Qt Quick window of the app's default
// size, nothing in it. Start-up, idle CPU and memory of the app are measured
// against this program, run the same way.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData("import QtQuick\nWindow { width: 1040; height: 720; visible: true }\n");
  if (engine.rootObjects().isEmpty()) return 1;
  return app.exec();
}
