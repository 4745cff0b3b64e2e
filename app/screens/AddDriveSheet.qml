// The add-drive sheet: choose a connected drive that is not trusted yet,
// name it and (when adding) give it a role and maybe a copy of the existing
// backups; when replacing, the replaced drive's backups are always copied
// and its role taken. It never closes itself: "Close" emits `dismiss`.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

SheetFrame {
    id: sheet

    property var replacing          // the trusted drive being replaced, or undefined
    signal dismiss()
    property var selected           // the chosen candidate's uuid
    property string name: ""
    property string role: "secondary"
    property bool copy: true
    property bool submitted: false
    readonly property addDriveSheetView decided: decision.decided

    AddDriveDecision {
        id: decision
        replacing: sheet.replacing
        selected: sheet.selected
        name: sheet.name
        copy: sheet.copy
    }

    function choose(drive) {
        if (!drive.eligible) return
        selected = drive.uuid
        name = ManageState.nameAfterChoosing(name, drive)
    }
    function submit() {
        if (!ManageState.submitAddDrive(replacing, selected, name, role, copy)) return
        submitted = true
        selected = undefined
    }

    width: 540
    title: decided.title
    defaultButton: primaryButton
    cancelButton: closeButton
    working: BackupModel.driveBusy

    Component.onCompleted: {
        BackupModel.driveMessage = undefined
        BackupModel.driveError = undefined
        BackupModel.refreshDrives()
    }

    Text {
        textFormat: Text.PlainText
        text: sheet.decided.explanation
        font: Fonts.ui(13)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    RowLayout {
        visible: sheet.decided.replacedMissing !== undefined
        spacing: 6
        Layout.fillWidth: true
        SymbolImage { name: "exclamationmark.triangle"; size: 13; color: P.onWarn }
        Text {
            textFormat: Text.PlainText
            text: sheet.decided.replacedMissing ?? ""
            font: Fonts.ui(13)
            color: P.onWarn
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    RowLayout {
        visible: sheet.decided.candidates.length === 0
        spacing: 6
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        SymbolImage { name: "externaldrive.badge.questionmark"; size: 13; color: P.muted }
        Text { textFormat: Text.PlainText; text: "No new external drive is connected."; font: Fonts.ui(13); color: P.muted }
    }

    Repeater {
        model: sheet.decided.candidates
        delegate: CandidateCard {
            required property driveRow modelData
            drive: modelData
            chosen: sheet.selected === modelData.uuid
            onChosenDrive: sheet.choose(modelData)
        }
    }

    ColumnLayout {
        visible: sheet.decided.choice !== undefined
        spacing: 4
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: "Name"; font: Fonts.ui(11.5); color: P.muted }
        WarmField {
            objectName: "name"
            text: sheet.name
            placeholderText: "Name"
            Layout.fillWidth: true
            onTextEdited: sheet.name = text
        }
    }

    RowLayout {
        visible: sheet.decided.showsRole
        spacing: 10
        Text { textFormat: Text.PlainText; text: "Role"; font: Fonts.ui(12); color: P.muted }
        Segmented {
            options: ManageState.roleOptions
            selection: sheet.role
            onActivated: (value) => sheet.role = value
        }
    }

    WarmToggle {
        objectName: "copy"
        visible: sheet.decided.showsRole && sheet.decided.copyToggle !== undefined
        text: sheet.decided.copyToggle ?? ""
        checked: sheet.copy
        onToggleRequested: (on) => sheet.copy = on
        Layout.fillWidth: true
    }

    BusyBar {
        visible: BackupModel.driveBusy
        Layout.fillWidth: true
    }

    MessageBlock {
        visible: sheet.submitted
        info: BackupModel.driveMessage
        error: BackupModel.driveError
    }

    RowLayout {
        Layout.fillWidth: true
        WarmButton {
            text: "Refresh"
            kind: "quiet"
            enabled: !BackupModel.driveBusy
            onClicked: BackupModel.refreshDrives()
        }
        Item { Layout.fillWidth: true }
        WarmButton {
            id: closeButton
            objectName: "close"
            text: sheet.decided.closeTitle
            enabled: !BackupModel.driveBusy
            onClicked: sheet.dismiss()
        }
        WarmButton {
            id: primaryButton
            objectName: "primary"
            text: sheet.decided.primaryTitle
            kind: "primary"
            enabled: sheet.decided.canSubmit
            onClicked: sheet.submit()
        }
    }
}
