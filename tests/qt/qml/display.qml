import QtQuick
import Dotlume

Rectangle {
    width: 320
    height: 140
    color: "black"

    DotlumeDisplay {
        id: panel
        objectName: "panel"
        x: 12
        y: 8
        theme: "lcd-blue"
        lines: ["Hello from QML", "<b>bold</b> <u>under</u>"]
        pixelSize: DotlumeDisplay.pix3x3
        pixelShape: DotlumeDisplay.psRound
        dotStyle: DotlumeDisplay.dsSmooth
        specialEffects: DotlumeDisplay.spItalic
        displayWidth: 290
        displayHeight: 110

        property var events: []
        onLineExecuted: (line) => events.push("line " + line)
        onScriptEnded: events.push("end")
        onAnimationStopped: events.push("stopped")
    }
}
