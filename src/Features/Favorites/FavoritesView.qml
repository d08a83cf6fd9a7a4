import QtQuick

// The favourites tab; empty for now.
Item {
    required property QtObject store
}
