/*
 * Turns plain flags into the menu's enabling and the status icon, keeping no state between calls,
 * so equal inputs give equal answers.
 */
#include "scene_rules.h"

CommandMenu CommandMenu::enabling(const CommandMenuInputs& in) {
  CommandMenu menu;
  menu.backUpNow = !in.isRunning;
  menu.testRestore = !in.isRunning;
  menu.ejectDrive = !in.isRunning && in.usbConnected;
  // A missing record counts as not cancellable, so a run without one leaves this item off.
  menu.cancelSafely = in.isRunning && in.runCanCancel.value_or(false);
  menu.quit = quitAllowed(in.isRunning, in.restoreBusy);
  return menu;
}

bool quitAllowed(bool isRunning, bool restoreBusy) {
  return !isRunning && !restoreBusy;
}

StatusIcon statusIcon(bool isRunning, bool isAttention) {
  // Running is tested first, so it hides attention: true, true gives syncing.
  if (isRunning) return StatusIcon::syncing;
  if (isAttention) return StatusIcon::warning;
  return StatusIcon::mark;
}

QString statusIconSymbol(StatusIcon icon) {
  switch (icon) {
    case StatusIcon::syncing:
      return QStringLiteral("arrow.triangle.2.circlepath");
    case StatusIcon::warning:
      return QStringLiteral("exclamationmark.triangle");
    case StatusIcon::mark:
      break;
  }
  return {};
}
