import QtQuick
import Vantrel

// Recent values between 0 and 1 as a line, oldest at the left; nothing with fewer than two.
Canvas {
    id: line
    property var values: []
    property color color: Theme.accent

    onValuesChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const n = values ? values.length : 0
        if (n < 2)
            return
        const clamp = v => Math.max(0, Math.min(1, v))
        ctx.strokeStyle = color
        ctx.lineWidth = 1.5
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        for (let i = 0; i < n; ++i) {
            const x = width * i / (n - 1)
            const y = height * (1 - clamp(values[i]))
            if (i === 0)
                ctx.moveTo(x, y)
            else
                ctx.lineTo(x, y)
        }
        ctx.stroke()
    }
}
