// The add-source sheet: the type cards, the chosen file or folder, the name
// and the type's note; "Add Source" asks the model, whose outcome shows here
// after the first submit. It never closes itself: its first button emits
// `dismiss`.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

SheetFrame {
    id: sheet

    property var startType           // the type to select when shown, or undefined
    signal dismiss()
    property string type: "folder"
    property string path: ""
    property string name: ""
    // The user typed the name: choosing another item keeps it. Until then
    // the name is a suggestion that follows the chosen item.
    property bool nameTyped: false
    property bool submitted: false
    readonly property addSourceSheetView decided: decision.decided

    AddSourceDecision {
        id: decision
        type: sheet.type
        path: sheet.path
        name: sheet.name
        submitted: sheet.submitted
    }

    function selectType(word) {
        type = word
        path = ""
    }
    function choose() {
        const chosen = FilePicker.choose(decided.choosesFiles)
        if (chosen === undefined) return
        path = chosen
        name = ManageState.sourceNameAfterChoosing(name, chosen, nameTyped)
    }
    function submit() {
        submitted = true
        ManageState.submitAddSource(type, path, name)
    }

    width: 540
    title: "Add a source"
    defaultButton: addButton
    cancelButton: firstButton

    Component.onCompleted: {
        BackupModel.sourceMessage = undefined
        BackupModel.sourceError = undefined
        if (startType !== undefined && startType !== null) type = startType
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true
        Repeater {
            model: ManageState.sourceTypes
            delegate: TypeCard {
                required property sourceTypeTexts modelData
                title: modelData.title
                subtitle: modelData.subtitle
                selected: sheet.type === modelData.type
                onClicked: sheet.selectType(modelData.type)
            }
        }
    }

    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: sheet.decided.chooserLabel; font: Fonts.ui(11.5); color: P.muted }
        Rectangle {
            implicitHeight: chooserRow.implicitHeight + 16
            radius: 10
            color: P.field
            border.width: 1
            border.color: P.line
            Layout.fillWidth: true
            RowLayout {
                id: chooserRow
                x: 12
                y: 8
                width: parent.width - 24
                Text {
                    textFormat: Text.PlainText
                    objectName: "path"
                    text: sheet.decided.shownPath
                    font: Fonts.ui(13)
                    color: sheet.path === "" ? P.muted : P.text
                    elide: Text.ElideLeft
                    Layout.fillWidth: true
                }
                WarmButton {
                    text: "Choose…"
                    kind: "quiet"
                    onClicked: sheet.choose()
                }
            }
        }
    }

    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: "Name"; font: Fonts.ui(11.5); color: P.muted }
        WarmField {
            objectName: "name"
            text: sheet.name
            placeholderText: "For example Business documents"
            Layout.fillWidth: true
            onTextEdited: {
                sheet.name = text
                sheet.nameTyped = true
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        text: sheet.decided.note
        font: Fonts.ui(12)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    MessageBlock {
        visible: sheet.submitted
        info: BackupModel.sourceMessage
        error: BackupModel.sourceError
    }

    RowLayout {
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        WarmButton {
            id: firstButton
            objectName: "first"
            text: sheet.decided.firstTitle
            enabled: sheet.decided.firstEnabled
            onClicked: sheet.dismiss()
        }
        WarmButton {
            id: addButton
            objectName: "add"
            text: "Add Source"
            kind: "primary"
            enabled: sheet.decided.addEnabled
            onClicked: sheet.submit()
        }
    }
}
