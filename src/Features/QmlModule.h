#pragma once

class QQmlEngine;

namespace pastrelo::QmlModule {

// Makes the interface's QML module ("Pastrelo", compiled into this static library) importable
// in the engine. The linker drops the module's self-registration from a static library, so
// every engine that shows our views goes through here first.
void install(QQmlEngine& engine);

} // namespace pastrelo::QmlModule
