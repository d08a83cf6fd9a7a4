import QtQuick

// A small sparkle beside the mascot; its scale and opacity are given.
OnboardingSymbol {
    name: "sparkles"
    size: 14
}
