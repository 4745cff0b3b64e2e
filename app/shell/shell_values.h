// Values ShellState and Sections hand QML as typed gadgets, so that QML reads
// their fields by name and qmllint checks every read. Where a value is one of
// the plain rules' own, the gadget extends it and only declares what QML
// reads.
#pragma once

#include "overview_state.h"
#include "scene_rules.h"
#include "view_rules.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The overall state as the banner, the sidebar badge and the panel show it.
struct StatusHeadline : OverviewState {
  Q_GADGET
  QML_VALUE_TYPE(statusHeadline)
  Q_PROPERTY(OverviewState::Kind kind MEMBER kind)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString detail MEMBER detail)
  Q_PROPERTY(bool isAttention READ isAttention)

 public:
  StatusHeadline() = default;
  explicit StatusHeadline(const OverviewState& state) : OverviewState(state) {}
  bool operator==(const StatusHeadline&) const = default;
};

// Which items of the "Backup" command menu are enabled.
struct MenuEnabling : CommandMenu {
  Q_GADGET
  QML_VALUE_TYPE(menuEnabling)
  Q_PROPERTY(bool backUpNow MEMBER backUpNow)
  Q_PROPERTY(bool testRestore MEMBER testRestore)
  Q_PROPERTY(bool ejectDrive MEMBER ejectDrive)
  Q_PROPERTY(bool cancelSafely MEMBER cancelSafely)
  Q_PROPERTY(bool quit MEMBER quit)

 public:
  MenuEnabling() = default;
  explicit MenuEnabling(const CommandMenu& menu) : CommandMenu(menu) {}
  bool operator==(const MenuEnabling&) const = default;
};

// The banner's colours (palette member names), outline and symbol.
struct BannerStyle : ViewRules::BannerLook {
  Q_GADGET
  QML_VALUE_TYPE(bannerStyle)
  Q_PROPERTY(QString background MEMBER background)
  Q_PROPERTY(QString foreground MEMBER foreground)
  Q_PROPERTY(bool outline MEMBER outline)
  Q_PROPERTY(QString symbol MEMBER symbol)
  Q_PROPERTY(QString symbolColour MEMBER symbolColour)

 public:
  BannerStyle() = default;
  explicit BannerStyle(const ViewRules::BannerLook& look) : BannerLook(look) {}
  bool operator==(const BannerStyle&) const = default;
};

// One of the banner's buttons.
struct BannerChoice : ViewRules::BannerButton {
  Q_GADGET
  QML_VALUE_TYPE(bannerChoice)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString look MEMBER look)
  // Cancel, ShowActivity, BackUp or Test
  Q_PROPERTY(UserActions::UserAction action MEMBER action)
  Q_PROPERTY(bool enabled MEMBER enabled)
  // Why it is disabled, or empty
  Q_PROPERTY(QString reason MEMBER reason)

 public:
  BannerChoice() = default;
  explicit BannerChoice(const ViewRules::BannerButton& button) : BannerButton(button) {}
  bool operator==(const BannerChoice&) const = default;
};

// One row of the menu-bar panel.
struct PanelChoice : ViewRules::PanelRow {
  Q_GADGET
  QML_VALUE_TYPE(panelChoice)
  Q_PROPERTY(QString title MEMBER title)
  // Cancel, BackUp, Test, Eject, Open or Quit
  Q_PROPERTY(UserActions::UserAction action MEMBER action)
  // The action's name, which names the row's item ("panel:BackUp" …)
  Q_PROPERTY(QString actionName READ actionName)
  Q_PROPERTY(bool bold MEMBER bold)
  Q_PROPERTY(bool enabled MEMBER enabled)
  Q_PROPERTY(bool divider MEMBER divider)
  Q_PROPERTY(QString uuid MEMBER uuid)
  // A muted line below the row, or empty
  Q_PROPERTY(QString note MEMBER note)

 public:
  PanelChoice() = default;
  explicit PanelChoice(const ViewRules::PanelRow& row) : PanelRow(row) {}
  QString actionName() const;
  bool operator==(const PanelChoice&) const = default;
};

// The menu-bar panel: its header (symbol and its colour, the overall state's
// title and detail), the connected drive's pill and the rows.
struct PanelContent {
  Q_GADGET
  QML_VALUE_TYPE(panelContent)
  Q_PROPERTY(QString symbol MEMBER symbol)
  Q_PROPERTY(QString colour MEMBER colour)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString detail MEMBER detail)
  Q_PROPERTY(QString pillText MEMBER pillText)
  Q_PROPERTY(QString pillKind MEMBER pillKind)
  Q_PROPERTY(QList<PanelChoice> rows MEMBER rows)

 public:
  QString symbol, colour, title, detail, pillText, pillKind;
  QList<PanelChoice> rows;
  bool operator==(const PanelContent&) const = default;
};

// One event of the activity list; `live` marks the running one.
struct ActivityLine {
  Q_GADGET
  QML_VALUE_TYPE(activityLine)
  Q_PROPERTY(int number MEMBER number)
  Q_PROPERTY(QString time MEMBER time)
  Q_PROPERTY(QString stage MEMBER stage)
  Q_PROPERTY(QString detail MEMBER detail)
  Q_PROPERTY(bool live MEMBER live)

 public:
  int number = 0;
  QString time, stage, detail;
  bool live = false;
  bool operator==(const ActivityLine&) const = default;
};

// A progress item's symbol, colours (palette member names) and weight.
struct ItemStyle : ViewRules::ItemLook {
  Q_GADGET
  QML_VALUE_TYPE(itemStyle)
  Q_PROPERTY(QString symbol MEMBER symbol)
  Q_PROPERTY(QString symbolColour MEMBER symbolColour)
  Q_PROPERTY(QString nameColour MEMBER nameColour)
  Q_PROPERTY(bool heavy MEMBER heavy)
  Q_PROPERTY(QString labelColour MEMBER labelColour)

 public:
  ItemStyle() = default;
  explicit ItemStyle(const ViewRules::ItemLook& look) : ItemLook(look) {}
  bool operator==(const ItemStyle&) const = default;
};

// One section as the sidebar lists it.
struct SectionEntry {
  Q_GADGET
  QML_VALUE_TYPE(sectionEntry)
  // The raw value, "overview" …
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString symbol MEMBER symbol)
  // The shortcut key, "1" to "6"
  Q_PROPERTY(QString key MEMBER key)
  // The sidebar leaves a gap before it (Settings)
  Q_PROPERTY(bool gapBefore MEMBER gapBefore)

 public:
  QString id, title, symbol, key;
  bool gapBefore = false;
  bool operator==(const SectionEntry&) const = default;
};
