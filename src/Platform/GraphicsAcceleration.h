#pragma once

#include <QByteArray>
#include <QStringList>

namespace pastrelo::GraphicsAcceleration {

// What decides whether OpenGL on this display would be drawn by a graphics card.
struct DisplayFacts {
    bool onX11 = false;
    // The server offers direct rendering to clients (DRI3 or DRI2).
    bool directRendering = false;
    // The server carries a vendor's own GLX (NVIDIA's NV-GLX), which needs no DRI.
    bool vendorGlx = false;
    // A DRM render node (/dev/dri/renderD*) this user can open.
    bool renderNode = false;
    // LIBGL_ALWAYS_SOFTWARE asks Mesa for its software rasteriser.
    bool softwareRequested = false;
    // The user picked Qt Quick's backend (QT_QUICK_BACKEND, QSG_RHI_BACKEND): theirs holds.
    bool backendChosenByUser = false;
};

// Whether Qt Quick should draw with its own software renderer rather than through OpenGL. Without
// a graphics card behind the display (a virtual machine, a remote or virtual X server) OpenGL is
// Mesa's software rasteriser, which loads LLVM, starts a thread per core and compiles shaders:
// slower to start and much heavier than Qt's software renderer for the same picture.
bool prefersSoftwareRenderer(const DisplayFacts& facts);

// Reads the facts for Qt's X display (after the application object exists).
DisplayFacts readDisplayFacts();

// Which of the named render nodes of a folder can be opened for reading and writing.
QStringList usableRenderNodes(const QString& folder = QStringLiteral("/dev/dri"));

} // namespace pastrelo::GraphicsAcceleration
