// The Overview page: the status banner, the model's messages, one card per
// trusted drive (or the first-drive card), and the live progress. Its links
// and buttons change the window's section through `select`.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Shell

ScreenBody {
    id: page

    signal select(string id)

    StatusBanner {
        onOpenActivity: page.select("activity")
    }
    Messages {
        info: BackupModel.ejectMessage
        error: BackupModel.error
    }
    SectionHeader {
        title: "Destination Drives"
        link: "Manage"
        action: function() { page.select("drives") }
    }
    // Nothing is said of the drives until the engine has listed them.
    Card {
        visible: DriveState.known && DriveState.trusted.length === 0
        RowLayout {
            width: parent.width
            spacing: 8
            Text {
                textFormat: Text.PlainText
                text: ShellState.firstDriveHint
                font: Fonts.ui(13)
                color: P.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            WarmButton {
                kind: "primary"
                text: "Add Drive…"
                onClicked: page.select.call(page, "drives")
            }
        }
    }
    GridLayout {
        visible: DriveState.trusted.length > 0
        columns: 2
        columnSpacing: 12
        rowSpacing: 12
        Layout.fillWidth: true
        Repeater {
            model: DriveState.trusted
            delegate: DriveSummaryCard {
                required property trustedDrive modelData
                drive: modelData
                // Equal preferred widths share the row evenly between the columns.
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.minimumWidth: 10
                Layout.alignment: Qt.AlignTop
            }
        }
        // One drive fills the first of the two columns.
        Item {
            visible: DriveState.trusted.length === 1
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 10
        }
    }
    SectionHeader {
        title: "Right now"
        link: "Show activity"
        action: function() { page.select("activity") }
    }
    RightNow {}
}
