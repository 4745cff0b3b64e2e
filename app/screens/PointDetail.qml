// The chosen point's card: its label, drive, size and test state, and the
// items of its manifest with "Browse" (folders) and "Restore…".
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

Card {
    id: root

    required property PointsPage page
    // The PointCard, or undefined while no point shows.
    readonly property var detail: page.detail

    ColumnLayout {
        width: parent.width
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    textFormat: Text.PlainText
                    objectName: "pointLabel"
                    text: root.detail?.label ?? ""
                    font: Fonts.ui(16, Font.ExtraBold)
                    color: P.text
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Text {
                    textFormat: Text.PlainText
                    text: root.detail?.line ?? ""
                    font: Fonts.ui(11.5)
                    color: P.muted
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            Pill {
                text: root.detail?.pillText ?? ""
                kind: root.detail?.pillKind ?? "off"
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: (root.detail?.emptyText ?? "") !== ""
            text: root.detail?.emptyText ?? ""
            font: Fonts.ui(13)
            color: P.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        ColumnLayout {
            // Hidden while empty: a layout whose rows were all removed keeps
            // their height.
            visible: (root.detail?.items ?? []).length > 0
            spacing: 0
            Layout.fillWidth: true
            Repeater {
                model: root.detail?.items ?? []
                delegate: ColumnLayout {
                    id: entry
                    required property pointItem modelData
                    spacing: 0
                    Layout.fillWidth: true
                    IconRow {
                        symbol: entry.modelData.symbol
                        title: entry.modelData.name
                        detail: entry.modelData.kindLabel + entry.modelData.note
                        Layout.topMargin: 9
                        Layout.bottomMargin: 9
                        WarmButton {
                            objectName: "browseItem"
                            visible: entry.modelData.browsable
                            text: "Browse"
                            kind: "quiet"
                            onClicked: root.page.browse(entry.modelData.name)
                        }
                        WarmButton {
                            objectName: "restoreItem"
                            text: "Restore…"
                            enabled: root.page.restoreEnabled
                            onClicked: root.page.restoreItem(entry.modelData.name)
                        }
                    }
                    Hairline { visible: entry.modelData.divider }
                }
            }
        }
    }
}
