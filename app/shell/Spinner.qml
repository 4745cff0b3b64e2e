// A small indeterminate progress spinner: three quarters of a ring turning
// once a second in four steps, in the muted text colour.
import QtQuick
import Halvorn.Kit

Item {
    id: spinner

    property bool running: true
    property color color: P.muted
    // The ring turns once a second in `steps` jumps.
    readonly property int steps: 4
    property int step: 0

    implicitWidth: 14
    implicitHeight: 14
    Accessible.ignored: true

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = 2
            ctx.lineCap = "round"
            ctx.strokeStyle = spinner.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - 1.5, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        rotation: spinner.step * 360 / spinner.steps
    }
    // A timer rather than an animation: each step changes only the ring's
    // transform, and the window redraws a few times a second instead of on
    // every frame the display offers.
    Timer {
        interval: 1000 / spinner.steps
        repeat: true
        running: spinner.running && spinner.visible
        onTriggered: spinner.step = (spinner.step + 1) % spinner.steps
    }
    onColorChanged: ring.requestPaint()
}
