/*
 * Turns a run's state into the label and the pill colour the views show. Both functions switch
 * over the same states; those without a label of their own fall back to the status word, and those
 * without a listed kind to a warning.
 */
#include "format.h"

namespace Format {

QString runLabel(RunStatus::State state, const QString& word) {
  using State = RunStatus::State;
  // There is no default case, so a compiler that checks enum switches can point out a state added
  // later.
  switch (state) {
    case State::completed:
      return QStringLiteral("New backup");
    case State::unchanged:
      return QStringLiteral("Unchanged");
    case State::verified:
      return QStringLiteral("Test passed");
    case State::running:
      return QStringLiteral("Running");
    case State::cancelled:
    case State::disconnected:
    case State::skipped:
    case State::busy:
    case State::partial:
    case State::failed:
    case State::interrupted:
    case State::other:
      break;
  }
  QString out;
  out.reserve(word.size());
  // Any character that is not a letter or digit ends a word and is copied as it is, so "not-run
  // yet" becomes "Not-Run Yet" and "PARTIAL" becomes "Partial".
  bool wordStart = true;
  for (const QChar c : word) {
    const bool inWord = c.isLetterOrNumber();
    out += inWord ? (wordStart ? c.toUpper() : c.toLower()) : c;
    wordStart = !inWord;
  }
  return out;
}

PillKind runKind(RunStatus::State state) {
  using State = RunStatus::State;
  switch (state) {
    case State::completed:
    case State::unchanged:
    case State::verified:
      return PillKind::ok;
    case State::running:
      return PillKind::active;
    case State::cancelled:
    case State::skipped:
    case State::busy:
      return PillKind::off;
    case State::disconnected:
    case State::partial:
    case State::failed:
    case State::interrupted:
    case State::other:
      break;
  }
  return PillKind::warn;
}

}  // namespace Format
