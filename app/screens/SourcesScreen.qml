// The Sources page: what gets backed up, one row per source with its
// status, "Remove…" and its on/off switch; "Add Source…" presents the
// add-source sheet. A switch shows the list's value: turning it only asks
// the model, and a refused change leaves it where the list has it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

ScreenBody {
    id: page

    property bool adding: false
    property var removing           // the source the confirmation asks about
    readonly property bool changes: ManageState.sourceChangesEnabled
    // The open sheet and confirmation, for tests and screenshots.
    readonly property var sheet: sheetPresenter.item ? (sheetPresenter.item as SheetPopup).frame : null
    readonly property var confirmation: confirmPresenter.item

    // Asks for the list now and whenever a source may have changed.
    readonly property PageFollower follower: PageFollower { follows: "sources" }

    ScreenTitle {
        title: "Sources"
        subtitle: ManageState.sourcesSubtitle
        WarmButton {
            objectName: "addSource"
            text: "Add Source…"
            symbol: "plus"
            kind: "primary"
            enabled: page.changes
            onClicked: page.adding = true
        }
    }

    Messages { info: BackupModel.sourceMessage; error: BackupModel.sourceError }

    Card {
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
                    look: modelData.look
                    ruleBelow: modelData.ruleBelow
                    WarmButton {
                        text: "Remove…"
                        kind: "quiet"
                        enabled: page.changes
                        onClicked: page.removing = entry.modelData.row
                    }
                    WarmToggle {
                        objectName: "enabled"
                        labelHidden: true
                        Layout.fillWidth: false
                        checked: entry.modelData.row.enabled
                        enabled: page.changes
                        Accessible.name: "Back up " + entry.modelData.row.name
                        onToggleRequested: (on) => BackupModel.setSource(entry.modelData.row, on)
                    }
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        text: "Turning a source off stops copying it; older recovery points still have it. At least one source stays on. Removing never deletes the original or old backups."
        font: Fonts.ui(12)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Presenter {
        id: sheetPresenter
        active: page.adding
        sourceComponent: SheetPopup {
            AddSourceSheet {
                id: addSheet
                onDismiss: page.adding = false
            }
        }
    }

    Presenter {
        id: confirmPresenter
        active: page.removing !== undefined
        sourceComponent: ConfirmDialog {
            title: ManageState.removeSourceTitle(page.removing)
            message: "It won't be backed up any more. The original stays where it is, and older recovery points still contain it."
            action: "Remove Source"
            onConfirmed: if (page.removing !== undefined) BackupModel.removeSource(page.removing)
            onFinished: page.removing = undefined
        }
    }
}
