// The Automation tab: four switches stored in the user defaults, the login
// item's note, and the closing note. Every change of "automaticBackups"
// while the tab is shown updates the login item and shows what it says.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

ColumnLayout {
    id: tab

    // The login item's last answer (undefined: nothing to say).
    property alias loginNote: loginItem.note
    LoginItemFollower { id: loginItem }

    spacing: 16

    Card {
        padding: 4
        ColumnLayout {
            width: parent.width
            spacing: 0
            Repeater {
                model: ManageState.automationSwitches
                delegate: SwitchRow { }
            }
        }
    }

    Messages { error: tab.loginNote }

    Text {
        textFormat: Text.PlainText
        text: ManageState.platformWords.closingNote
        font: Fonts.ui(12)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
