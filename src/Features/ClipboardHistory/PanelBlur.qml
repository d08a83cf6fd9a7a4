import QtQuick
import Qt5Compat.GraphicalEffects

// The panel's entrance blur, as its layer's effect. The layer hands the effect the blurred
// item as the source's item; the radius follows that item's animated blur.
FastBlur {
    radius: source && source.sourceItem ? source.sourceItem.blur : 0
}
