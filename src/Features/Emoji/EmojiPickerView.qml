import QtQuick

// The emoji picker tab; empty for now.
Item {
}
