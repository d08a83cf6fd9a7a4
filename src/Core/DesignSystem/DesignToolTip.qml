import QtQuick
import QtQuick.Controls
import Pastrelo

// The program's one tooltip, in place of the style's yellow box: a small rounded card over its
// control, light or dark. Put it inside the control and bind `shown` to its hover. The popup is
// made at the first hover only, so the many buttons of a list cost nothing until then.
Item {
    id: tip

    property string text
    property bool shown: false
    property int delay: 600
    // The appearance it is drawn in: the panel's, unless its window draws in another.
    property bool dark: DesignSystem.isDark
    readonly property bool isOpen: popup !== null && popup.visible

    property ToolTip popup: null
    onShownChanged: {
        if (shown && text.length > 0 && popup === null)
            popup = Qt.createComponent("DesignToolTipBubble.qml").createObject(tip, { host: tip })
    }
}
