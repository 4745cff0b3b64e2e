// The setup assistant's Welcome page: the mark, the headline and what the
// user will need.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

ColumnLayout {
    spacing: 22

    VaultMarkView {
        size: 76
        Layout.topMargin: 20
        Layout.alignment: Qt.AlignHCenter
    }
    ColumnLayout {
        spacing: 10
        Layout.maximumWidth: 560
        Layout.alignment: Qt.AlignHCenter
        Text {
            textFormat: Text.PlainText
            text: "Keep what you can't lose, on drives you control"
            font: Fonts.ui(26, Font.ExtraBold)
            color: P.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            textFormat: Text.PlainText
            text: "Halvorn Backup copies the things you choose to an encrypted external drive, checks every copy, and tests that it can be restored. There's no account, and nothing is sent anywhere."
            font: Fonts.ui(14)
            color: P.muted
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
    Card {
        Layout.fillWidth: false
        Layout.preferredWidth: 520
        Layout.alignment: Qt.AlignHCenter
        ColumnLayout {
            width: parent.width
            spacing: 11
            Text { textFormat: Text.PlainText; text: "You'll need"; font: Fonts.ui(13.5, Font.ExtraBold); color: P.text }
            Need {
                title: ManageState.platformWords.needed
                detail: ManageState.platformWords.formatHelp
            }
            Need { title: "The folders or files you want to keep" }
            Need { title: "About five minutes" }
        }
    }

    // A requirement: a checkmark, the title and, when given, the detail.
    component Need: RowLayout {
        id: need
        property string title
        property string detail
        spacing: 10
        Layout.fillWidth: true
        SymbolImage {
            name: "checkmark"
            size: 12
            color: P.ok
            Layout.topMargin: 2
            Layout.alignment: Qt.AlignTop
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text { textFormat: Text.PlainText; text: need.title; font: Fonts.ui(13, Font.Bold); color: P.text; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Text {
                textFormat: Text.PlainText
                visible: need.detail !== ""
                text: need.detail
                font: Fonts.ui(12)
                color: P.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
}
