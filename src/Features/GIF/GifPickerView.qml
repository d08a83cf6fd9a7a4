import QtQuick

// The GIF tab; empty for now.
Item {
    required property QtObject store
}
