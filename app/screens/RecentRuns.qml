// The newest 20 runs the app has read, shown while no drive is connected.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

Card {
    id: root

    required property PointsPage page

    padding: 4

    ColumnLayout {
        width: parent.width
        spacing: 0
        Text {
            textFormat: Text.PlainText
            visible: root.page.recentRuns.length === 0
            text: "Completed attempts will appear here."
            font: Fonts.ui(13)
            color: P.muted
            Layout.margins: 12
        }
        Repeater {
            model: root.page.recentRuns
            delegate: ColumnLayout {
                id: entry
                required property runLine modelData
                spacing: 0
                Layout.fillWidth: true
                RowLayout {
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.topMargin: 9
                    Layout.bottomMargin: 9
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Text {
                            textFormat: Text.PlainText
                            text: entry.modelData.title
                            font: Fonts.ui(13, Font.Bold)
                            color: P.text
                        }
                        Text {
                            text: entry.modelData.detail
                            textFormat: Text.PlainText
                            font: Fonts.ui(11.5)
                            color: P.muted
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                    }
                    Pill {
                        text: entry.modelData.pillText
                        kind: entry.modelData.pillKind
                    }
                }
                Hairline { visible: entry.modelData.divider }
            }
        }
    }
}
