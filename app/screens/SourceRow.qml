// One source in a list of sources: its symbol, its name over the detail
// line, the status pill with the problems as its tooltip, the caller's
// controls at the trailing end (the children of SourceRow) and, when
// `ruleBelow` holds, a hairline below. The row is found as "source:<name>".
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

ColumnLayout {
    id: root

    property sourceRow source
    property sourceLook look
    property bool ruleBelow: false
    default property alias trailing: line.data

    spacing: 0
    Layout.fillWidth: true

    IconRow {
        id: line
        objectName: "source:" + root.source.name
        symbol: root.source.symbol
        title: root.source.name
        detail: root.look.detail
        detailElide: Text.ElideMiddle
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 10
        Layout.bottomMargin: 10
        Pill {
            text: root.look.pillText
            kind: root.look.pillKind
            tooltip: root.look.tooltip
        }
    }
    Hairline {
        visible: root.ruleBelow
        Layout.leftMargin: 12
        Layout.rightMargin: 12
    }
}
