// The window's sidebar: the mark and name, one row per section (Ctrl or
// Command with the row's digit selects it), the attention badge on the
// Overview row while the overall state needs the user, and the maker and
// version at the foot. Choosing a row emits `selected`.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Shell

Rectangle {
    id: root

    property string screen
    signal selected(string id)

    implicitWidth: 212
    color: P.side

    ColumnLayout {
        x: 10
        width: parent.width - 20
        height: parent.height
        spacing: 2

        RowLayout {
            spacing: 9
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 44
            Layout.bottomMargin: 16
            VaultMarkView { size: 26; implicitWidth: 26; implicitHeight: 26 }
            Text {
                textFormat: Text.PlainText
                text: "Halvorn Backup"
                font: Fonts.ui(15, Font.ExtraBold)
                color: P.text
            }
        }

        Repeater {
            model: Sections.all
            delegate: ColumnLayout {
                id: entry
                required property sectionEntry modelData
                readonly property bool isSelected: root.screen === modelData.id
                spacing: 2
                Layout.fillWidth: true

                // The gap before Settings.
                Item {
                    visible: entry.modelData.gapBefore
                    implicitHeight: 14
                }

                T.AbstractButton {
                    id: row
                    Layout.fillWidth: true
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 7
                    bottomPadding: 7
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: entry.modelData.title
                    Accessible.selected: entry.isSelected
                    Accessible.selectable: true
                    onClicked: root.selected(entry.modelData.id)

                    background: Item {
                        Rectangle {
                            visible: entry.isSelected
                            anchors.fill: parent
                            anchors.topMargin: 1
                            radius: 10
                            color: Qt.rgba(0, 0, 0, 0.08)
                        }
                        Rectangle {
                            visible: entry.isSelected || row.visualFocus
                            anchors.fill: parent
                            radius: 10
                            color: entry.isSelected ? P.card : "transparent"
                            border.width: row.visualFocus ? 1 : 0
                            border.color: P.accent
                        }
                    }

                    contentItem: RowLayout {
                        spacing: 10
                        SymbolImage {
                            name: entry.modelData.symbol
                            size: 13
                            color: entry.isSelected ? P.accent : P.muted
                            Layout.preferredWidth: 18
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: entry.modelData.title
                            font: Fonts.ui(13, Font.DemiBold)
                            color: entry.isSelected ? P.accent : P.text
                        }
                        Item { Layout.fillWidth: true }
                        Rectangle {
                            visible: entry.modelData.id === Sections.first() && ShellState.overview.isAttention
                            // The "!" is the one child.
                            implicitWidth: children[0].implicitWidth + 14
                            implicitHeight: children[0].implicitHeight
                            radius: height / 2
                            color: P.warn
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "Needs attention"
                            Text {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: "!"
                                font: Fonts.ui(11, Font.ExtraBold)
                                color: P.onWarn
                            }
                        }
                    }
                }

                Shortcut {
                    sequence: "Ctrl+" + entry.modelData.key
                    // Not while the setup assistant stands in for the sidebar.
                    enabled: root.visible
                    onActivated: if (!ModalGuard.open(root)) root.selected(entry.modelData.id)
                }
            }
        }

        Item { Layout.fillHeight: true }

        ColumnLayout {
            spacing: 2
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: 14
            Text {
                textFormat: Text.PlainText
                text: "A Quillstep product"
                font: Fonts.ui(10.5, Font.Medium)
                color: P.muted
            }
            Text {
                textFormat: Text.PlainText
                text: BackupModel.versionText
                font: Fonts.ui(10.5, Font.Medium)
                color: P.muted
            }
        }
    }
}
