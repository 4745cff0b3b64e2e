// The Activity page: when the current or last run started and how it
// stands, its newest 40 events, and the whole event log as selectable text
// under "Technical log" (closed each time the page is built).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Shell

ScreenBody {
    id: page

    property bool showLog: false
    // Where the logs are, when the folder could not be opened (selectable)
    property var logsMessage

    ScreenTitle {
        title: "Activity"
        subtitle: ShellState.activitySubtitle
        WarmButton {
            objectName: "openLogs"
            text: "Open Logs Folder"
            onClicked: page.logsMessage = BackupModel.showLogs()
        }
    }

    Messages {
        error: page.logsMessage
    }

    Card {
        ColumnLayout {
            width: parent.width
            spacing: 0
            Text {
                textFormat: Text.PlainText
                visible: BackupModel.events.length === 0
                text: "No activity yet."
                font: Fonts.ui(13)
                color: P.muted
            }
            ListView {
                id: list
                objectName: "activityList"
                Layout.fillWidth: true
                implicitHeight: contentHeight
                interactive: false
                model: ShellState.activityRows
                currentIndex: -1
                activeFocusOnTab: true
                Accessible.role: Accessible.List
                Accessible.name: "Events"
                FocusRing {
                    shown: list.activeFocus
                    radius: 8
                }
                delegate: RowLayout {
                    id: entry
                    required property activityLine modelData
                    width: ListView.view.width
                    spacing: 12
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.stage + (modelData.detail ? ", " + modelData.detail : "")
                    Text {
                        textFormat: Text.PlainText
                        text: entry.modelData.time
                        font: Fonts.ui(11.5)
                        color: P.muted
                        Layout.preferredWidth: 76
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                    }
                    Rectangle {
                        implicitWidth: 12
                        implicitHeight: 12
                        radius: 6
                        color: "transparent"
                        border.width: 3
                        border.color: entry.modelData.live ? P.accent : P.ok
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 8
                    }
                    ColumnLayout {
                        spacing: 1
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        Text {
                            text: entry.modelData.stage
                            textFormat: Text.PlainText
                            font: Fonts.ui(13, Font.Bold)
                            color: P.text
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        Text {
                            visible: entry.modelData.detail !== ""
                            text: entry.modelData.detail
                            textFormat: Text.PlainText
                            font: Fonts.ui(11.5)
                            color: P.muted
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        spacing: 8
        Layout.fillWidth: true
        AbstractButton {
            id: disclosure
            objectName: "technicalLog"
            checkable: true
            checked: page.showLog
            onToggled: page.showLog = checked
            Accessible.role: Accessible.Button
            Accessible.name: "Technical log"
            background: Item {
                FocusRing {
                    shown: disclosure.visualFocus
                    radius: 6
                }
            }
            contentItem: Row {
                spacing: 6
                SymbolImage {
                    name: page.showLog ? "chevron.down" : "chevron.right"
                    size: 11
                    color: P.muted
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    text: "Technical log"
                    font: Fonts.ui(12.5, Font.Bold)
                    color: P.muted
                }
            }
        }
        Rectangle {
            visible: page.showLog
            Layout.fillWidth: true
            implicitHeight: log.implicitHeight + 24
            radius: 12
            color: P.field
            TextEdit {
                id: log
                x: 12
                y: 12
                width: parent.width - 24
                text: BackupModel.activity !== "" ? BackupModel.activity : "No activity yet."
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: "monospace"
                font.pointSize: Fonts.ui(11).pointSize
                color: P.muted
            }
        }
    }
}
