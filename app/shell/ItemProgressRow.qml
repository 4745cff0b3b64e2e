// One item of a running backup or restore test: state symbol, name, the
// step meter while it is worked on (when the step's fraction is known), and
// the state's label.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Shell

RowLayout {
    id: row

    property var item
    // The item's step fraction; undefined or null shows no meter.
    property var fraction
    readonly property itemStyle look: ShellState.itemLook(item.state)

    spacing: 10
    Layout.topMargin: 8
    Layout.bottomMargin: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: item.name + ", " + item.label

    SymbolImage {
        name: row.look.symbol
        size: 15
        color: P[row.look.symbolColour]
        Layout.preferredWidth: 18
    }
    Text {
        text: row.item.name
        textFormat: Text.PlainText
        font: Fonts.ui(13, row.look.heavy ? Font.ExtraBold : Font.DemiBold)
        color: P[row.look.nameColour]
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
    Meter {
        visible: row.fraction !== undefined && row.fraction !== null
        fraction: visible ? row.fraction : 0
        Layout.fillWidth: false
        Layout.preferredWidth: 90
    }
    Text {
        textFormat: Text.PlainText
        text: row.item.label
        font: Fonts.ui(12)
        color: P[row.look.labelColour]
    }
}
