import QtQuick

// The images tab; empty for now.
Item {
    required property QtObject store
}
