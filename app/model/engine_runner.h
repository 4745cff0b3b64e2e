// Starting the engine: where the program is, the argument vector, and the
// short actions whose one-line JSON answer comes back to the main thread.
// Every engine child of the app is started from here; none through a shell.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct EngineCommand {
  QString program;        // absolute path of the executable
  QStringList arguments;  // without the program itself
};

// The exit status (a signal death reports the signal number) and the answer,
// absent when the output's last non-empty line is not a JSON object.
using EngineCompletion = std::function<void(int status, const std::optional<QJsonObject>& answer)>;

// "halvorn-engine" in the resources folder when that is an executable file;
// otherwise "/usr/bin/python3" with "-B" and the resources' "engine.py" ahead
// of the arguments. Decided afresh on every call.
EngineCommand engineCommand(const QString& resourcesFolder, const QStringList& arguments);

// The arguments of every invocation: the action and its options, then
// "--config" with the resources' "config.json" and "--state" with the state
// folder (the config pair is passed whether or not the file exists).
QStringList engineArguments(const QString& resourcesFolder, const QString& stateFolder,
                            const QStringList& actionAndOptions);

// The answer in a short action's standard output: the last non-empty line
// (bytes decoded as UTF-8 with U+FFFD for ill-formed sequences) when it is a
// JSON object; absent otherwise (empty output, not JSON, an array, a bare
// value, or a progress line left last).
std::optional<QJsonObject> answerFromOutput(const QByteArray& output);

// Runs one short action: standard input and error on the null device,
// standard output read while the child runs. Main thread only; returns at
// once. `completion` runs exactly once on the main thread after the output has
// ended and the child has ended, unless a `context` was given and is gone by then; when the
// launch fails it runs before engineJSON returns, with status 1 and
// {"ok": false, "error": <the failure's description>}. A child that never ends
// never completes. The child process is owned by nothing that quitting the
// app destroys, so the app never kills an engine.
void engineJSON(const EngineCommand& command, QObject* context, EngineCompletion completion);

// The texts of the progress lines ({"progress": <text>}) in a short action's
// standard output, in order.
QStringList progressFromOutput(const QByteArray& output);

// engineJSON for an action that reports its steps on progress lines (prune,
// copy-library): the completion also gets their texts, in order, so a
// failure can tell how far the action came.
using EngineProgressCompletion = std::function<void(
    int status, const std::optional<QJsonObject>& answer, const QStringList& progress)>;
void engineJSONWithProgress(const EngineCommand& command, QObject* context,
                            EngineProgressCompletion completion);

// The end of a long action: its exit status (a signal death reports the
// signal number), the child's process id, and the last non-empty line it
// wrote on standard error (decoded as UTF-8 with U+FFFD for ill-formed
// sequences; empty when it wrote none). An engine that cannot record its
// end says why there.
using LongActionEnd = std::function<void(int status, qint64 pid, const QString& lastErrorLine)>;

// The last non-empty line of a stream's tail (UTF-8, with replacement).
QString lastLine(const QByteArray& tail);

// Starts a long action ("run", "audit", "eject"): standard input and output
// on the null device, standard error read while the child runs (only its
// last few kilobytes are kept). Main thread only; returns at once. On a
// successful launch returns the child, which deletes itself after `ended`
// has run; `ended` runs once, as a task posted to the main thread after the
// child has ended, unless `context` is gone by then. On a failed launch
// returns null, sets `launchError` to the failure's description and never
// calls `ended`. Nothing of the app owns the child, so the app never kills an
// engine.
QProcess* startLongAction(const EngineCommand& command, QObject* context, LongActionEnd ended,
                          QString* launchError);
