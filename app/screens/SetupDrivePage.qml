// The setup assistant's Drive page: the trusted drive's card and the drive
// message once a drive is trusted, otherwise the candidates to choose from,
// the name field for the chosen one, the note on the trust marker, the
// progress bar while trusting and the error after a press. It shows the
// assistant's `drive` state and hands choices and typing back.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

ColumnLayout {
    id: page

    required property setupDriveState drive    // the assistant's drive-page state
    required property var selected             // the chosen candidate's uuid
    required property string name
    signal chosen(var row)
    signal nameEdited(string name)

    spacing: 14

    SetupPageTitle {
        title: "Choose a backup drive"
        subtitle: ManageState.platformWords.connectHint
    }

    // A trusted drive: its card and the drive message.
    Card {
        visible: page.drive.trusted !== undefined
        padding: 12
        IconRow {
            width: parent.width
            symbol: "externaldrive"
            title: page.drive.trusted ? page.drive.trusted.name : ""
            detail: page.drive.trustedDetail
            Pill { text: "Trusted"; kind: "ok" }
        }
    }
    MessageBlock {
        visible: page.drive.trusted !== undefined
        info: page.drive.info
    }

    // Otherwise the candidates.
    ColumnLayout {
        visible: page.drive.trusted === undefined
        spacing: 14
        Layout.fillWidth: true

        RowLayout {
            visible: page.drive.showsNoDrive
            spacing: 6
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            SymbolImage { name: "externaldrive.badge.questionmark"; size: 13; color: P.muted }
            Text { textFormat: Text.PlainText; text: "No external drive is connected yet."; font: Fonts.ui(13); color: P.muted }
        }
        Repeater {
            model: page.drive.candidates
            delegate: CandidateCard {
                required property driveRow modelData
                objectName: "candidate:" + modelData.uuid
                drive: modelData
                chosen: page.selected === modelData.uuid
                outlinesChoice: true
                enabled: modelData.eligible && page.drive.cardsEnabled
                onChosenDrive: page.chosen(modelData)
            }
        }
        ColumnLayout {
            visible: page.drive.choice !== undefined
            spacing: 4
            Layout.fillWidth: true
            Text { textFormat: Text.PlainText; text: "Name"; font: Fonts.ui(11.5); color: P.muted }
            WarmField {
                objectName: "name"
                text: page.name
                placeholderText: "Name"
                Layout.fillWidth: true
                onTextEdited: page.nameEdited(text)
            }
        }
        Rectangle {
            radius: 12
            color: P.safe
            implicitHeight: note.implicitHeight + 20
            Layout.fillWidth: true
            RowLayout {
                id: note
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 6
                SymbolImage { name: "lock"; size: 12; color: P.onSafe; Layout.alignment: Qt.AlignTop }
                Text {
                    textFormat: Text.PlainText
                    text: "Halvorn Backup saves a small secret file on this drive, so it can tell your drive apart from a look-alike. Nothing else on the drive changes."
                    font: Fonts.ui(12)
                    color: P.onSafe
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
        BusyBar {
            visible: page.drive.showsProgress
            Layout.fillWidth: true
        }
        MessageBlock {
            visible: page.drive.error !== undefined
            error: page.drive.error
        }
    }
}
