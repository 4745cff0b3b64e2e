#include "platform/json_user_defaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

}  // namespace

class JsonUserDefaultsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir;
  QString file() const {
    return dir.filePath(QStringLiteral("config/Halvorn Backup/defaults.json"));
  }

 private slots:
  void init() {
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
  }

  // Each type comes back as itself from the file, in a store that never saw it
  // stored; absent stays absent; removing takes the key away.
  void valuesKeepTheirTypeInANewStore() {
    const QList<QPair<QString, QJsonValue>> values{{"automaticBackups", false},
                                                   {"automaticEject", true},
                                                   {"count", 3},
                                                   {"name", QStringLiteral("Backup A")},
                                                   {"nothing", QJsonValue::Null}};
    {
      JsonUserDefaults writer(file());
      QSignalSpy changed(&writer, &UserDefaults::changed);
      for (const auto& [key, value] : values) writer.setValue(key, value);
      writer.setValue("removed", true);
      writer.setValue("removed", QJsonValue::Undefined);
      QCOMPARE(changed.count(), values.size() + 2);
      QCOMPARE(changed.first().first().toString(), QStringLiteral("automaticBackups"));
    }
    JsonUserDefaults reader(file());
    for (const auto& [key, value] : values) QCOMPARE(reader.value(key), value);
    QVERIFY(reader.value("removed").isUndefined());
    QVERIFY(reader.value("never").isUndefined());
    QCOMPARE(reader.boolValue("automaticBackups", true), false);
    QCOMPARE(reader.boolValue("name", true), true);  // not a Bool: the fallback
    QCOMPARE(reader.boolValue("never", true), true);

    struct stat facts;
    QCOMPARE(::stat(QFile::encodeName(file()).constData(), &facts), 0);
    QCOMPARE(facts.st_mode & 0777, 0600u);
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(file()).path()).constData(), &facts), 0);
    QCOMPARE(facts.st_mode & 0777, 0700u);
    // Only the file itself: no temporary left beside it.
    QCOMPARE(QDir(QFileInfo(file()).path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"defaults.json"});
  }

  // Another process's change between two of ours is seen and kept.
  void changesOfAnotherProcessAreKept() {
    JsonUserDefaults store(file());
    store.setValue("automaticBackups", true);
    QVERIFY(store.value("automaticBackups").toBool());
    JsonUserDefaults other(file());
    other.setValue("automaticEject", false);
    QCOMPARE(store.value("automaticEject"), QJsonValue(false));
    store.setValue("automaticBackups", false);
    const QJsonObject onDisk = QJsonDocument::fromJson(readAll(file())).object();
    QCOMPARE(onDisk, (QJsonObject{{"automaticBackups", false}, {"automaticEject", false}}));
  }

  // A file that is not a JSON object reads as empty; the first change moves
  // it aside whole before writing, so its keys can still be recovered.
  void aCorruptFileIsMovedAsideNotLost() {
    const QList<QByteArray> corrupt{"{\"automaticBackups\": tru", "[true]", "{\"a\": \"\xff\"}",
                                    ""};
    for (const QByteArray& bytes : corrupt) {
      init();
      QDir().mkpath(QFileInfo(file()).path());
      writeAll(file(), bytes);
      JsonUserDefaults store(file());
      QVERIFY2(store.value("automaticBackups").isUndefined(), bytes.constData());
      store.setValue("automaticEject", true);
      QCOMPARE(JsonUserDefaults(file()).value("automaticEject"), QJsonValue(true));
      const QStringList aside =
          QDir(QFileInfo(file()).path()).entryList({"defaults.json.corrupt-*"}, QDir::Files);
      QCOMPARE(aside.size(), 1);
      QCOMPARE(readAll(QFileInfo(file()).path() + "/" + aside.first()), bytes);
    }
  }

  // Something at the path that cannot be read as a file (here a FIFO, which
  // must not hang the reader either) reads as empty and is never replaced:
  // the change lives in memory only.
  void anUnreadableFileIsNeverReplaced() {
    QDir().mkpath(QFileInfo(file()).path());
    QCOMPARE(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    JsonUserDefaults store(file());
    QVERIFY(store.value("automaticBackups").isUndefined());
    QSignalSpy changed(&store, &UserDefaults::changed);
    store.setValue("automaticBackups", true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(store.value("automaticBackups"), QJsonValue(true));
    QVERIFY(QFileInfo(file()).exists() && !QFileInfo(file()).isFile());
  }

  void theSystemFileIsInTheUsersConfigFolder() {
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", "/home/ann");
    const QList<QPair<QByteArray, QString>> cases{
        {"", "/home/ann/.config/Halvorn Backup/defaults.json"},
        {"/data/ann/config", "/data/ann/config/Halvorn Backup/defaults.json"},
        {"relative", "/home/ann/.config/Halvorn Backup/defaults.json"}};
    for (const auto& [variable, expected] : cases) {
      qputenv("XDG_CONFIG_HOME", variable);
      QCOMPARE(JsonUserDefaults::systemFile(), expected);
    }
    qputenv("HOME", home);
    if (config.isNull()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", config);
    }
  }
};

QTEST_GUILESS_MAIN(JsonUserDefaultsTest)
#include "json_user_defaults_test.moc"
