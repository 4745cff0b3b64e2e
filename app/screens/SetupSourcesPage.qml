// The setup assistant's "What to back up" page: one card per kind of
// source (a click asks for the add-source sheet of that kind), the sources
// added so far with "Remove" while more than one is left, the source error
// and the note on the own disk.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

ColumnLayout {
    id: page

    required property bool gitAvailable
    signal kindChosen(string kind)

    spacing: 14

    SetupPageTitle {
        title: "What should be backed up?"
        subtitle: "Add at least one. You can change this any time in Sources."
    }
    RowLayout {
        spacing: 10
        Layout.fillWidth: true
        Repeater {
            model: SetupState.sourceKinds(page.gitAvailable)
            delegate: TypeCard {
                required property setupSourceKind modelData
                objectName: "kind:" + modelData.id
                title: modelData.title
                subtitle: modelData.detail
                minimumHeight: 96
                enabled: modelData.enabled && !BackupModel.sourceBusy
                opacity: modelData.enabled ? 1 : 0.6
                onClicked: page.kindChosen(modelData.id)
            }
        }
    }
    Card {
        visible: BackupModel.sources.length > 0
        padding: 4
        ColumnLayout {
            width: parent.width
            spacing: 0
            Repeater {
                model: Sources.listed
                delegate: SourceRow {
                    id: entry
                    required property listedSource modelData
                    source: modelData.row
                    look: modelData.setupLook
                    ruleBelow: modelData.ruleBelow
                    WarmButton {
                        objectName: "remove"
                        visible: entry.modelData.showsRemove
                        text: "Remove"
                        kind: "quiet"
                        enabled: !BackupModel.sourceBusy
                        onClicked: BackupModel.removeSource(entry.modelData.row)
                    }
                }
            }
        }
    }
    MessageBlock {
        visible: BackupModel.sourceError !== undefined && BackupModel.sourceError !== null
        error: BackupModel.sourceError
    }
    Text {
        textFormat: Text.PlainText
        text: ManageState.platformWords.ownDiskNote
        font: Fonts.ui(12)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
