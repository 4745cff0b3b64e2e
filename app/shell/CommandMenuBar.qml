// The "Backup" command menu with its shortcuts (Ctrl on Linux, Command on
// macOS), shown beside each item. Enabling follows ShellState.commandMenu; a
// disabled item is greyed and does nothing, by click or by key, and no
// shortcut acts while a modal sheet is open over `target`'s window. Quit
// follows the panel's rule.
import QtQuick
import QtQml.Models
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Shell

MenuBar {
    id: bar

    property Item target
    readonly property menuEnabling enabling: ShellState.commandMenu

    function allowed() { return !ModalGuard.open(bar.target) }

    background: Rectangle { color: P.side }

    // An item of the bar's menus: its text as written (a drive's name may
    // look like markup), its action's shortcut beside it, greyed when disabled.
    component CommandItem: MenuItem {
        id: item
        opacity: Rules.buttonOpacity(enabled, false)
        contentItem: RowLayout {
            spacing: 28
            Text {
                textFormat: Text.PlainText
                text: item.text
                font: Fonts.ui(13)
                color: item.highlighted ? P.onAccent : P.text
                Layout.fillWidth: true
            }
            Text {
                textFormat: Text.PlainText
                text: item.action ? Rules.shortcutText(item.action.shortcut) : ""
                font: Fonts.ui(13)
                color: item.highlighted ? P.onAccent : P.muted
            }
        }
    }

    // The style's separator takes its colour from outside the palette (a
    // bright line in the dark appearance): the palette's line colour instead.
    component Divider: MenuSeparator {
        contentItem: Rectangle {
            implicitWidth: 188
            implicitHeight: 1
            color: P.line
        }
    }

    Menu {
        title: "Backup"
        delegate: CommandItem {}
        Action {
            text: "Back Up Now"
            shortcut: "Ctrl+B"
            enabled: bar.enabling.backUpNow
            onTriggered: if (bar.allowed()) ShellState.act(UserAction.BackUp)
        }
        Action {
            text: "Test Restore"
            shortcut: "Ctrl+T"
            enabled: bar.enabling.testRestore
            onTriggered: if (bar.allowed()) ShellState.act(UserAction.Test)
        }
        Action {
            text: "Eject Drive"
            shortcut: "Ctrl+E"
            enabled: bar.enabling.ejectDrive
            onTriggered: {
                if (!bar.allowed()) return
                // The engine ejects one drive at a time: with two connected,
                // ask which.
                if (BackupModel.connectedTrustedDrives.length > 1) bar.ejectChoice.popup(bar.target, 0, 0)
                else ShellState.act(UserAction.Eject)
            }
        }
        Divider {}
        Action {
            text: "Cancel Safely"
            enabled: bar.enabling.cancelSafely
            onTriggered: ShellState.act(UserAction.Cancel)
        }
        Divider {}
        Action {
            text: "Quit"
            shortcut: "Ctrl+Q"
            enabled: bar.enabling.quit
            onTriggered: if (bar.allowed()) ShellState.act(UserAction.Quit)
        }
    }

    // Not one of the bar's menus: it opens from "Eject Drive".
    readonly property Menu ejectChoice: Menu {
        objectName: "ejectChoice"
        CommandItem {
            text: "Eject which drive?"
            enabled: false
        }
        Instantiator {
            model: BackupModel.connectedTrustedDrives
            delegate: CommandItem {
                required property var modelData
                objectName: "eject:" + modelData.name
                text: "Eject " + modelData.name
                onTriggered: ShellState.act(UserAction.Eject, modelData.uuid)
            }
            onObjectAdded: (index, object) => bar.ejectChoice.insertItem(index + 1, object)
            onObjectRemoved: (index, object) => bar.ejectChoice.removeItem(object)
        }
    }
}
