// A small indeterminate progress spinner: three quarters of a ring turning
// once a second in four steps, in the muted text colour. It steps on `beat`,
// which keeps the steps in the frames the model's refresh draws anyway.
import QtQuick
import Halvorn.Kit

Item {
    id: spinner

    // What turns the ring, a step a beat; none leaves it still.
    property RefreshBeat beat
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
        // Each step changes only the ring's transform: the ring is not
        // painted again.
        rotation: spinner.step * 360 / spinner.steps
    }
    Connections {
        target: spinner.beat
        function onTicked() {
            if (spinner.visible) spinner.step = (spinner.step + 1) % spinner.steps
        }
    }
    onColorChanged: ring.requestPaint()
}
