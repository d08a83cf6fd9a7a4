import QtQuick

// The kaomoji picker tab; empty for now.
Item {
}
