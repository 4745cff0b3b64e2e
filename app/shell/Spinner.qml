// A small indeterminate progress spinner: three quarters of a ring turning
// once a second, in the muted text colour.
import QtQuick
import Halvorn.Kit

Item {
    id: spinner

    property bool running: true
    property color color: P.muted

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
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.running && spinner.visible
        }
    }
    onColorChanged: ring.requestPaint()
}
