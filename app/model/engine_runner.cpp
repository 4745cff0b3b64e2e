#include "engine_runner.h"

#include "exit_status.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <memory>

EngineCommand engineCommand(const QString& resourcesFolder, const QStringList& arguments) {
  const QString candidate = resourcesFolder + QStringLiteral("/halvorn-engine");
  const QFileInfo info(candidate);
  if (info.isFile() && info.isExecutable()) return {candidate, arguments};
  return {QStringLiteral("/usr/bin/python3"),
          QStringList{QStringLiteral("-B"), resourcesFolder + QStringLiteral("/engine.py")} +
              arguments};
}

QStringList engineArguments(const QString& resourcesFolder, const QString& stateFolder,
                            const QStringList& actionAndOptions) {
  return actionAndOptions + QStringList{QStringLiteral("--config"),
                                        resourcesFolder + QStringLiteral("/config.json"),
                                        QStringLiteral("--state"), stateFolder};
}

std::optional<QJsonObject> answerFromOutput(const QByteArray& output) {
  // Decoding with replacement never fails, and the JSON reader then never
  // meets an ill-formed sequence inside a text.
  const QString text = QString::fromUtf8(output);
  const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QByteArray last = lines.isEmpty() ? QByteArray() : lines.last().toUtf8();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(last, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

QString lastLine(const QByteArray& tail) {
  const QStringList lines = QString::fromUtf8(tail).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (auto line = lines.crbegin(); line != lines.crend(); ++line)
    if (!line->trimmed().isEmpty()) return line->trimmed();
  return {};
}

namespace {

// How much of a long action's standard error is kept: its last lines.
constexpr qsizetype errorTailBytes = 8192;

// What the main thread needs once the answer is parsed.
struct Pending {
  bool guarded;  // a context was given: complete only while it exists
  QPointer<QObject> context;
  EngineProgressCompletion completion;
  QByteArray output;

  void complete(int status, const std::optional<QJsonObject>& answer,
                const QStringList& progress) const {
    if (!guarded || context) completion(status, answer, progress);
  }
};

}  // namespace

QStringList progressFromOutput(const QByteArray& output) {
  QStringList texts;
  for (const QByteArray& line : output.split('\n')) {
    // Only a line that names the key is parsed: the answer can be large.
    if (!line.contains("\"progress\"")) continue;
    const QJsonDocument doc = QJsonDocument::fromJson(QString::fromUtf8(line).toUtf8());
    const QJsonValue text = doc.object().value(QStringLiteral("progress"));
    if (doc.isObject() && text.isString()) texts.append(text.toString());
  }
  return texts;
}

void engineJSON(const EngineCommand& command, QObject* context, EngineCompletion completion) {
  engineJSONWithProgress(
      command, context,
      [completion = std::move(completion)](int status, const std::optional<QJsonObject>& answer,
                                           const QStringList&) { completion(status, answer); });
}

void engineJSONWithProgress(const EngineCommand& command, QObject* context,
                            EngineProgressCompletion completion) {
  // No parent: destroying a running QProcess kills its child, and nothing of
  // the app may do that. The object deletes itself after its completion.
  auto* process = new QProcess;
  process->setProgram(command.program);
  process->setArguments(command.arguments);
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  auto pending =
      std::make_shared<Pending>(Pending{context != nullptr, context, std::move(completion), {}});

  QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                   [process, pending] { pending->output += process->readAllStandardOutput(); });
  QObject::connect(process, &QProcess::finished, process, [process, pending](int exitCode) {
    pending->output += process->readAllStandardOutput();
    QByteArray output = std::move(pending->output);
    // Decoding and parsing a large answer stays off the main thread; the
    // completion comes back to it through the process object, which lives
    // until then.
    QThreadPool::globalInstance()->start([process, pending, exitCode, output = std::move(output)] {
      std::optional<QJsonObject> answer = answerFromOutput(output);
      QStringList progress = progressFromOutput(output);
      QMetaObject::invokeMethod(
          process,
          [process, pending, exitCode, answer = std::move(answer), progress = std::move(progress)] {
            pending->complete(exitCode, answer, progress);
            process->deleteLater();
          },
          Qt::QueuedConnection);
    });
  });

  process->start();
  // A failed launch is known only once the child reports back; waiting for
  // it here lets the completion run before this call returns.
  if (!process->waitForStarted(-1)) {
    const QJsonObject answer{{QStringLiteral("ok"), false},
                             {QStringLiteral("error"), process->errorString()}};
    process->disconnect();
    process->deleteLater();
    pending->complete(ExitStatus::failure, answer, {});
  }
}

QProcess* startLongAction(const EngineCommand& command, QObject* context, LongActionEnd ended,
                          QString* launchError) {
  auto* process = new QProcess;
  process->setProgram(command.program);
  process->setArguments(command.arguments);
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  // Only the end of standard error is kept: its last line says why an engine
  // could not record its end. The engine ignores SIGPIPE, so a pipe that
  // closes when the app quits never ends a run.
  auto tail = std::make_shared<QByteArray>();
  const auto keepTail = [process, tail] {
    *tail += process->readAllStandardError();
    if (tail->size() > errorTailBytes) tail->remove(0, tail->size() - errorTailBytes);
  };
  QObject::connect(process, &QProcess::readyReadStandardError, process, keepTail);
  process->start();
  if (!process->waitForStarted(-1)) {
    if (launchError) *launchError = process->errorString();
    process->disconnect();
    process->deleteLater();
    return nullptr;
  }
  // The id is gone from the object once the child has been reaped.
  const qint64 pid = process->processId();
  QPointer<QObject> guard(context);
  QObject::connect(process, &QProcess::finished, process,
                   [process, guard, pid, tail, keepTail, ended = std::move(ended)](int exitCode) {
                     keepTail();
                     const QString errorLine = lastLine(*tail);
                     // Posted, so the handling never runs inside the signal.
                     QMetaObject::invokeMethod(
                         process,
                         [process, guard, pid, ended, exitCode, errorLine] {
                           if (guard) ended(exitCode, pid, errorLine);
                           process->deleteLater();
                         },
                         Qt::QueuedConnection);
                   });
  return process;
}
