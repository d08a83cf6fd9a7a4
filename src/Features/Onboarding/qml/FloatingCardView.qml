import QtQuick

// A small sample clipboard card floating around the mascot.
Item {
    id: card

    property string title
    property string subtitle
    property string iconName
    property bool isSystemIcon: true

    width: content.implicitWidth + 20
    height: content.implicitHeight + 20

    OnboardingShadow {
        cornerRadius: 10
        blur: 8
        offsetY: 3
        strength: 0.06
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.04)
    }
    Column {
        id: content
        x: 10
        y: 10
        spacing: 6
        Row {
            spacing: 6
            OnboardingSymbol {
                anchors.verticalCenter: parent.verticalCenter
                visible: card.isSystemIcon
                name: card.iconName
                size: 14
            }
            OnboardingText {
                anchors.verticalCenter: parent.verticalCenter
                visible: !card.isSystemIcon
                text: card.iconName
                size: 16
                weight: Font.Bold
                design: "serif"
            }
            OnboardingText {
                anchors.verticalCenter: parent.verticalCenter
                text: card.title
                size: 11
                weight: Font.Bold
            }
        }
        OnboardingText {
            visible: card.subtitle !== ""
            text: card.subtitle
            size: 10
            ink: 0.4
        }
        Column {
            visible: card.subtitle === ""
            spacing: 3
            Repeater {
                model: [32, 20, 28]
                Rectangle {
                    required property int modelData
                    width: modelData
                    height: 2
                    radius: 1
                    color: Qt.rgba(0, 0, 0, 0.15)
                }
            }
        }
    }
}
