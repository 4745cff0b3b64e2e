// Starting the engine and taking its answer: the last-line rule, the choice
// of program, and the one completion per child on the main thread. The
// stand-in engines here do only what the real engine never does (huge
// answers, odd last lines, progress lines, failing launches, signals).
#include "engine_runner.h"
#include "testing/engine_children.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// What the completion callback reported. The starting values tell a callback that never came (no
// calls, status -1) from one that brought exit status 0.
struct Outcome {
  int calls = 0;
  int status = -1;
  std::optional<QJsonObject> answer;
  bool onMainThread = false;
};

// A stand-in engine: a shell script in a fresh resources folder.
QString writeScript(const QTemporaryDir& dir, const QByteArray& body, bool executable = true) {
  // The file name matters: engineCommand takes this file from the folder it is given, but only
  // while it is executable.
  const QString path = dir.filePath("halvorn-engine");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("#!/bin/sh\n" + body + "\n");
  // Closing writes out the buffered text and has to come before any launch, since the kernel can
  // refuse to execute a file still open for writing.
  f.close();
  f.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                              : QFile::ReadOwner | QFile::WriteOwner);
  return path;
}

// Runs one short action until its process object is deleted: a second
// completion would have come before that.
Outcome runToEnd(const EngineCommand& command, QObject* context = nullptr) {
  // Shared with the callback, so a completion that comes after the wait has timed out still writes
  // to live memory.
  auto outcome = std::make_shared<Outcome>();
  // Made before the launch, so that even a child that ends at once does so within this counter's
  // life.
  EngineAnswers ended(command.program);
  engineJSON(command, context, [outcome](int status, const std::optional<QJsonObject>& answer) {
    ++outcome->calls;
    outcome->status = status;
    outcome->answer = answer;
    outcome->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  (void)QTest::qWaitFor([&] { return ended.count() > 0; }, 20000);
  // A timeout is not reported here: without a completion the copy still has no calls and status
  // -1, which the callers' own checks then catch.
  return *outcome;
}

}  // namespace

// Qt Test runs the private slots as separate tests and calls lastLineRule once for each row of
// lastLineRule_data. Each test that writes a script does so in its own temporary folder, so none
// depends on another's files.
class EngineRunnerTest : public QObject {
  Q_OBJECT

 private slots:
  void lastLineRule_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("answer");  // compact JSON; empty: absent
    // The blank line at the end is passed over and the line before it wins. The expected text has
    // "files" before "ok" because QJsonObject keeps its keys sorted.
    QTest::newRow("progress, answer, blank line")
        << QByteArray("{\"progress\":{\"files\":1}}\n{\"ok\":true,\"files\":2}\n\n")
        << QByteArray("{\"files\":2,\"ok\":true}");
    QTest::newRow("no trailing line feed")
        << QByteArray("{\"ok\":false}") << QByteArray("{\"ok\":false}");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("only line feeds") << QByteArray("\n\n") << QByteArray();
    // The last line alone decides: an array there gives no answer, even though the line before it
    // is a proper object.
    QTest::newRow("array") << QByteArray("{\"ok\":true}\n[1,2]\n") << QByteArray();
    QTest::newRow("bare number") << QByteArray("3\n") << QByteArray();
    QTest::newRow("bare text") << QByteArray("\"ok\"\n") << QByteArray();
    QTest::newRow("bare boolean") << QByteArray("true\n") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("Traceback (most recent call last):\n") << QByteArray();
    // Progress lines are not told apart by content. One that comes last is taken as the answer.
    QTest::newRow("progress left last")
        << QByteArray("{\"progress\":1}\n") << QByteArray("{\"progress\":1}");
    // The byte FF becomes U+FFFD, which is EF BF BD in UTF-8. The space after each hex escape is
    // needed: a "b" directly behind it would be read as another hex digit.
    QTest::newRow("ill-formed UTF-8 in a text")
        << QByteArray("{\"error\":\"bad \xff byte\"}\n")
        << QByteArray("{\"error\":\"bad \xef\xbf\xbd byte\"}");
  }
  void lastLineRule() {
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, answer);
    const std::optional<QJsonObject> got = answerFromOutput(output);
    QCOMPARE(got.has_value(), !answer.isEmpty());
    if (got) QCOMPARE(QJsonDocument(*got).toJson(QJsonDocument::Compact), answer);
  }

  void engineProgramIsChosenAfresh() {
    QTemporaryDir dir;
    const QStringList args{"drives", "--state", "/s"};
    QCOMPARE(engineCommand(dir.path(), args).program, "/usr/bin/python3");
    QCOMPARE(engineCommand(dir.path(), args).arguments,
             QStringList({"-B", dir.filePath("engine.py"), "drives", "--state", "/s"}));

    // A script that is present but not executable must not be chosen, so the Python fallback
    // stays.
    const QString script = writeScript(dir, "exit 0", false);
    QCOMPARE(engineCommand(dir.path(), args).program, "/usr/bin/python3");
    // Only the permissions change here. The same folder now gives another program, which shows
    // that an earlier choice is not remembered.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    QCOMPARE(engineCommand(dir.path(), args).program, script);
    // The script gets the arguments as they are, without the "-B" and engine.py that Python needs
    // in front.
    QCOMPARE(engineCommand(dir.path(), args).arguments, args);
  }

  void everyInvocationEndsWithConfigAndState() {
    QCOMPARE(engineArguments("/r", "/s", {"trust", "--uuid", "U"}),
             QStringList({"trust", "--uuid", "U", "--config", "/r/config.json", "--state", "/s"}));
  }

  void launchFailureCompletesBeforeReturning() {
    // A plain local captured by reference is enough here, because the callback is expected to run
    // before engineJSON returns.
    Outcome outcome;
    EngineAnswers ended("/nonexistent/halvorn-engine");
    engineJSON({"/nonexistent/halvorn-engine", {"drives"}}, nullptr,
               [&outcome](int status, const std::optional<QJsonObject>& answer) {
                 ++outcome.calls;
                 outcome.status = status;
                 outcome.answer = answer;
               });
    // No event loop has run since the call, so a count of 1 can only come from a completion made
    // inside engineJSON.
    QCOMPARE(outcome.calls, 1);
    QCOMPARE(outcome.status, 1);
    QVERIFY(outcome.answer);
    QCOMPARE(outcome.answer->value("ok"), QJsonValue(false));
    QVERIFY(!outcome.answer->value("error").toString().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
    // Checked again after the wait above has run the event loop, where a second, queued completion
    // would have shown up.
    QCOMPARE(outcome.calls, 1);
  }

  void childGetsArgumentsAndNullStreams() {
    QTemporaryDir dir;
    // stdin must be the null device: a read ends at once. stderr is discarded.
    writeScript(
        dir,
        "read line; echo \"noise\" >&2; printf '{\"progress\":1}\\n'; "
        "printf '{\"ok\":true,\"args\":\"%s\",\"stdin\":\"%s\"}\\n\\n' \"$*\" \"$line\"; exit 3");
    const Outcome o = runToEnd(engineCommand(dir.path(), {"points", "--keep", "two words"}));
    QCOMPARE(o.calls, 1);
    QVERIFY(o.onMainThread);
    // The script exits with 3 after printing its answer: a status other than 0 is passed on and
    // does not cost the caller the answer.
    QCOMPARE(o.status, 3);
    QVERIFY(o.answer);
    QCOMPARE(o.answer->value("args").toString(), "points --keep two words");
    QCOMPARE(o.answer->value("stdin").toString(), "");
  }

  void largeAnswerArrivesWhole() {
    QTemporaryDir dir;
    writeScript(dir,
                "printf '{\"progress\":1}\\n{\"ok\":true,\"pad\":\"'; "
                "head -c 300000 /dev/zero | tr '\\0' 'a'; printf '\"}\\n'");
    // A Linux pipe holds 64 KiB by default, so 300,000 characters pass through one only if it is
    // read repeatedly while the child still writes.
    const Outcome o = runToEnd(engineCommand(dir.path(), {}));
    QVERIFY(o.answer);
    QCOMPARE(o.answer->value("pad").toString().size(), 300000);
  }

  void signalDeathReportsTheSignal() {
    QTemporaryDir dir;
    writeScript(dir, "printf '{\"ok\":true}'; kill -9 $$");
    const Outcome o = runToEnd(engineCommand(dir.path(), {}));
    QCOMPARE(o.calls, 1);
    // The shell kills itself with signal 9. The status is the bare signal number, not the 137 (128
    // + 9) a shell would report.
    QCOMPARE(o.status, 9);
  }

  void emptyOutputStillCompletes() {
    QTemporaryDir dir;
    writeScript(dir, "exit 0");
    const Outcome o = runToEnd(engineCommand(dir.path(), {}));
    QCOMPARE(o.calls, 1);
    // Missing output does not turn a clean exit into a failure: the status stays 0 and only the
    // answer is absent.
    QCOMPARE(o.status, 0);
    QVERIFY(!o.answer);
  }

  void noCompletionOnceTheContextIsGone() {
    QTemporaryDir dir;
    writeScript(dir, "printf '{\"ok\":true}\\n'");
    auto* context = new QObject;
    int calls = 0;
    EngineAnswers answers(engineCommand(dir.path(), {}).program);
    engineJSON(engineCommand(dir.path(), {}), context,
               [&calls](int, const std::optional<QJsonObject>&) { ++calls; });
    // No event loop has run since the launch, so a completion that waits for the loop finds its
    // context already gone.
    delete context;
    // The child's end has been handed on, to nobody.
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 20000);
    QCOMPARE(calls, 0);
  }
};

// Provides a QCoreApplication, whose event loop the waits need, without requiring a display. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(EngineRunnerTest)
#include "engine_runner_test.moc"
