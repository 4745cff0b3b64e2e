// One source in a list of sources: its symbol, its name over the detail
// line, the status pill with the problems as its tooltip, the caller's
// controls at the trailing end (the children of SourceRow) and, when
// `ruleBelow` holds, a hairline below. The row is found as "source:<name>".
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

ColumnLayout {
    id: root

    property var source             // the model's source row
    property var look               // detail, pillText, pillKind, tooltip
    property bool ruleBelow: false
    default property alias trailing: line.data

    spacing: 0
    Layout.fillWidth: true

    RowLayout {
        id: line
        objectName: "source:" + root.source.name
        spacing: 10
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 10
        Layout.bottomMargin: 10
        IconTile { symbol: root.source.symbol }
        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                text: root.source.name
                font: Fonts.ui(13.5, Font.ExtraBold)
                color: P.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                textFormat: Text.PlainText
                text: root.look.detail
                font: Fonts.ui(11.5)
                color: P.muted
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }
        Pill {
            text: root.look.pillText
            kind: root.look.pillKind
            HoverHandler { id: pillHover }
            ToolTip.visible: pillHover.hovered && root.look.tooltip !== ""
            ToolTip.text: root.look.tooltip
        }
    }
    SettingsLine {
        visible: root.ruleBelow
        Layout.leftMargin: 12
        Layout.rightMargin: 12
    }
}
