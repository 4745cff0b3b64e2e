// The Destination Drives page: one card per trusted drive with its role,
// status, space and actions; "Add Drive…" and "Replace…" present the
// add-drive sheet, "Stop Trusting…" asks first. Outcomes come back as the
// model's drive texts; an ejection asked for here reports here too.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

ScreenBody {
    id: page

    property bool adding: false
    property var replacing        // the trusted drive being replaced
    property var removing         // the drive the confirmation asks about
    property bool ejectAsked: false
    readonly property driveButtonStates buttons: ManageState.driveButtons
    readonly property driveStripTexts strip: ManageState.driveStrip
    readonly property messageTexts ejectLines: ManageState.ejectLines(ejectAsked, BackupModel.ejectMessage,
                                                                      BackupModel.error)
    // The open sheet and confirmation, for tests and screenshots.
    readonly property var sheet: sheetPresenter.item ? (sheetPresenter.item as SheetPopup).frame : null
    readonly property var confirmation: confirmPresenter.item

    Component.onCompleted: {
        ManageState.forgetDriveOutcome()
        BackupModel.refreshDrives()
    }

    ScreenTitle {
        title: "Destination Drives"
        subtitle: "Trusted encrypted drives · connect one at a time when backing up"
        WarmButton {
            objectName: "addDrive"
            text: "Add Drive…"
            symbol: "plus"
            kind: "primary"
            enabled: page.buttons.add
            onClicked: page.adding = true
        }
    }

    BusyBar {
        visible: BackupModel.driveBusy
        Layout.fillWidth: true
    }

    Messages { info: page.strip.info; error: BackupModel.driveError }
    Messages { info: page.ejectLines.info; error: page.ejectLines.error }

    Text {
        textFormat: Text.PlainText
        visible: page.strip.working !== undefined
        text: visible ? page.strip.working : ""
        font: Fonts.ui(13)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Repeater {
        model: DriveState.trusted
        delegate: TrustedDriveCard {
            required property trustedDrive modelData
            drive: modelData
            onEjectAsked: {
                ManageState.forgetDriveOutcome()
                page.ejectAsked = true
                BackupModel.ejectUSB(modelData.row.uuid)
            }
            onReplaceAsked: page.replacing = modelData.row
            onStopTrustingAsked: page.removing = modelData.row
        }
    }

    Text {
        textFormat: Text.PlainText
        text: "Stop Trusting never erases a drive; you can add it again later. At least one drive stays trusted."
        font: Fonts.ui(12)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Presenter {
        id: sheetPresenter
        active: page.adding || page.replacing !== undefined
        sourceComponent: SheetPopup {
            AddDriveSheet {
                id: addSheet
                replacing: page.replacing
                onDismiss: {
                    page.adding = false
                    page.replacing = undefined
                }
            }
        }
    }

    Presenter {
        id: confirmPresenter
        active: page.removing !== undefined
        sourceComponent: ConfirmDialog {
            title: ManageState.stopTrustingTitle(page.removing)
            message: "Halvorn Backup will stop backing up to it. Nothing on the drive is erased, and you can add it again later."
            action: "Stop Trusting"
            onConfirmed: if (page.removing !== undefined) BackupModel.removeDrive(page.removing)
            onFinished: page.removing = undefined
        }
    }
}
