// A stepper: a "−" and a "+" button on one field-coloured track, changing
// `value` one step at a time between `from` and `to`; the value itself is
// shown by the label beside it. `valueModified` reports a change by the
// user. Every colour comes from the palette.
import QtQuick
import QtQuick.Templates as T
import Halvorn.Kit

T.SpinBox {
    id: control

    editable: false
    padding: 2
    spacing: 2
    opacity: enabled ? 1 : 0.45
    implicitWidth: leftPadding + down.indicator.width + spacing + up.indicator.width + rightPadding
    implicitHeight: topPadding + 22 + bottomPadding

    contentItem: Item {}

    component Step: Rectangle {
        property string symbol
        property bool pressed
        width: 28
        radius: 8
        color: pressed ? P.card : "transparent"
        SymbolImage {
            anchors.centerIn: parent
            name: parent.symbol
            size: 13
            color: parent.enabled ? P.text : P.muted
        }
    }

    down.indicator: Step {
        x: control.leftPadding
        y: control.topPadding
        height: control.availableHeight
        symbol: "minus"
        pressed: control.down.pressed
    }
    up.indicator: Step {
        x: control.leftPadding + width + control.spacing
        y: control.topPadding
        height: control.availableHeight
        symbol: "plus"
        pressed: control.up.pressed
    }

    background: Rectangle {
        radius: 10
        color: P.field
        border.width: 1
        border.color: P.line
        FocusRing {
            shown: control.visualFocus
            radius: 13
        }
    }
}
