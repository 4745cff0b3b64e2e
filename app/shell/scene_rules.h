// The decisions of the app's scene: which items of the "Backup" command menu
// are enabled, and which icon the status icon shows. Plain functions of the
// model's state, read afresh whenever the model publishes a change.
#pragma once

#include <QString>
#include <optional>

struct CommandMenuInputs {
  bool isRunning = false;
  bool usbConnected = false;
  std::optional<bool> runCanCancel;  // the run record's canCancel; none without a record
  bool restoreBusy = false;          // an in-app restore is copying
};

// Whether the app may quit now (the window's Quit and the panel's): not
// while a run or ejection goes on, nor while an in-app restore copies, which
// quitting would leave half made.
bool quitAllowed(bool isRunning, bool restoreBusy);

struct CommandMenu {
  bool backUpNow = false;     // "Back Up Now"
  bool testRestore = false;   // "Test Restore"
  bool ejectDrive = false;    // "Eject Drive"
  bool cancelSafely = false;  // "Cancel Safely"
  bool quit = false;          // "Quit"

  bool operator==(const CommandMenu&) const = default;

  static CommandMenu enabling(const CommandMenuInputs& in);
};

// The status icon: circling arrows while anything runs, a warning triangle
// while the overall state is a problem or needs attention, else the mark.
enum class StatusIcon { syncing, warning, mark };

StatusIcon statusIcon(bool isRunning, bool isAttention);
// The symbol name of the icon; empty for the mark, which is drawn.
QString statusIconSymbol(StatusIcon icon);
