// Times BackupModel::refresh on a state folder with 5,000 history records and
// a 64 KiB event log: the first refresh after they appear (every file read and
// decoded) and the median of later refreshes with nothing changed, both while
// the folder's change is recent and once it is not. Prints them in
// milliseconds with their ratios, later / first.
#include "backup_model.h"
#include "testing/test_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void write(const QString& path, const QByteArray& content) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  f.write(content);
}

QByteArray record(int i) {
  const QJsonObject o{{"runID", QString("20261216T%1Z-bench").arg(i, 6, 10, QChar('0'))},
                      {"started", 1.7e9 + i},
                      {"finished", 1.7e9 + i + 60},
                      {"status", "completed"},
                      {"stage", "Publishing recovery point"},
                      {"detail", "done"},
                      {"components", QJsonObject{{"Documents", "staged"}, {"Vault", "unchanged"}}},
                      {"pid", 4000 + i},
                      {"canCancel", false},
                      {"order", QJsonArray{"Documents", "Vault"}}};
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

double millisecondsOf(BackupModel& model) {
  QElapsedTimer t;
  t.start();
  model.refresh();
  return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir root;
  const QString state = root.filePath("state");
  QDir().mkpath(state + "/history");
  QDir().mkpath(state + "/logs");
  QDir().mkpath(root.filePath("resources"));

  TestPlatform platform;
  BackupModel model(platform.make({"bench", "--state", state}, root.filePath("resources"), state));

  for (int i = 0; i < 5000; ++i) write(state + QString("/history/%1.json").arg(i), record(i));
  write(state + "/status.json", record(4999));
  // The last run's event log: 64 KiB of events.
  QByteArray log;
  for (int i = 0; log.size() < 64 * 1024; ++i)
    log +=
        QString(R"({"time":%1,"stage":"Documents","detail":"checking"})").arg(1.7e9 + i).toUtf8() +
        "\n";
  write(state + "/logs/20261216T004999Z-bench.jsonl", log);

  const double first = millisecondsOf(model);
  const auto medianOf51 = [&model] {
    std::vector<double> times;
    for (int i = 0; i < 51; ++i) times.push_back(millisecondsOf(model));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  // Within two seconds of a change the folder is listed again on every
  // refresh; after that its own stamp stands for its files.
  const double recent = medianOf51();
  QThread::msleep(2100);
  const double settled = medianOf51();
  std::printf("refresh, 5,000 history records, 64 KiB event log: first %.3f ms\n", first);
  std::printf("  later, folder changed < 2 s ago (median of 51): %.3f ms, ratio %.3f\n", recent,
              recent / first);
  std::printf("  later, folder untouched (median of 51): %.3f ms, ratio %.4f\n", settled,
              settled / first);
  return model.history().size() == 100 ? 0 : 1;
}
