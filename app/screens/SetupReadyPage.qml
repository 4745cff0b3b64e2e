// The setup assistant's Ready page: where the backups go and what they
// hold, the two automation switches, the login item's note and the hint on
// the first backup.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

ColumnLayout {
    id: page

    required property var loginNote // the login item's last answer

    spacing: 14

    SetupPageTitle {
        title: "You're set up"
        subtitle: "Run your first backup now while the drive is connected. The first one takes the longest."
    }
    Card {
        padding: 14
        ColumnLayout {
            width: parent.width
            spacing: 12
            RowLayout {
                visible: SetupState.ready.drive !== undefined
                spacing: 10
                Layout.fillWidth: true
                IconTile { symbol: "externaldrive" }
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; text: "Backs up to"; font: Fonts.ui(11.5); color: P.muted }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "readyDrive"
                        text: SetupState.ready.drive ?? ""
                        font: Fonts.ui(13.5, Font.ExtraBold)
                        color: P.text
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                Pill { text: "Trusted"; kind: "ok" }
            }
            Hairline { }
            RowLayout {
                spacing: 10
                Layout.fillWidth: true
                IconTile { symbol: "folder" }
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; text: "What's backed up"; font: Fonts.ui(11.5); color: P.muted }
                    Text {
                        textFormat: Text.PlainText
                        text: SetupState.ready.sources
                        font: Fonts.ui(13.5, Font.ExtraBold)
                        color: P.text
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
    Card {
        padding: 4
        ColumnLayout {
            width: parent.width
            spacing: 0
            Repeater {
                model: SetupState.switches
                delegate: SwitchRow { }
            }
        }
    }
    MessageBlock {
        visible: page.loginNote !== undefined && page.loginNote !== null
        error: page.loginNote
    }
    Text {
        textFormat: Text.PlainText
        text: SetupState.ready.hint
        font: Fonts.ui(12)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
