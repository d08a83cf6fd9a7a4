import QtQuick

// The symbol picker tab; empty for now.
Item {
}
