// halvorn_first_frame: a Qt generic plugin that bench/app.sh loads into the
// app and into the empty window alike (QT_PLUGIN_PATH names the folder
// holding generic/, QT_QPA_GENERIC_PLUGINS=halvorn_first_frame). When the
// first Qt Quick window has shown its first frame, it writes the milliseconds
// since HALVORN_FIRST_FRAME_T0 (the caller's CLOCK_REALTIME in nanoseconds,
// taken just before it started the program) to the file named by
// HALVORN_FIRST_FRAME_FILE, and ends the program.
#include <QDateTime>
#include <QFile>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

namespace {

class FirstFrame : public QObject {
 public:
  FirstFrame() {
    // Qt loads the plugin before the program makes its window: look for the
    // window until it exists.
    auto* poll = new QTimer(this);
    poll->setInterval(1);
    connect(poll, &QTimer::timeout, this, [this, poll] {
      for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
          poll->stop();
          connect(quick, &QQuickWindow::frameSwapped, this, &FirstFrame::shown,
                  Qt::SingleShotConnection);
          return;
        }
    });
    poll->start();
  }

 private:
  void shown() {
    const qint64 t0 = qEnvironmentVariable("HALVORN_FIRST_FRAME_T0").toLongLong();
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000LL;
    QFile f(qEnvironmentVariable("HALVORN_FIRST_FRAME_FILE"));
    if (f.open(QIODevice::WriteOnly))
      f.write(QByteArray::number(double(now - t0) / 1e6, 'f', 1) + "\n");
    f.close();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  }
};

}  // namespace

class FirstFramePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "first_frame.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    return key.compare(QLatin1String("halvorn_first_frame"), Qt::CaseInsensitive) == 0
               ? new FirstFrame
               : nullptr;
  }
};

#include "first_frame_plugin.moc"
