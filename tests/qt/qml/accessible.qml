import QtQuick
import Dotlume

Item {
    width: 400
    height: 240

    DotlumeDisplay {
        objectName: "plain"
        lines: ["<b>Platform 3</b>", "Next: 12:04  "]
        property bool readsAsStaticText: Accessible.role === Accessible.StaticText
    }
    Item {
        y: 80
        DotlumeDisplay {
            objectName: "named"
            lines: ["12:04"]
            Accessible.name: "Station clock"
            Accessible.description: "Hours and minutes"
        }
    }
    DotlumeDisplay {
        objectName: "picture"
        y: 160
        lines: ["unseen"]
        displayMode: DotlumeDisplay.dmBitmap
        Accessible.role: Accessible.Graphic
        Accessible.description: "A train leaving"
    }
}
