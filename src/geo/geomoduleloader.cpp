/*
 * Loads the geographic module once per process. GeoModule checks an atomic pointer, then under a
 * mutex takes the first candidate file beside the executable that exists. LoadGeoModule opens that
 * file, fetches the table from its entry and checks the version and size before GeoModule
 * publishes the table. A failure throws and stores nothing, so the next call searches again.
 */
#include "geomoduleloader.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace vm {
namespace {

// Stays null until a load succeeds; a module that passes its checks is never closed here, so the
// table it points into stays valid.
std::atomic<const TGeoModule*> loaded{nullptr};

QString moduleMessage(const QString& file, const QString& what) {
    return QStringLiteral("No se puede cargar el módulo geográfico %1: %2")
        .arg(QDir::toNativeSeparators(file), what);
}

} // namespace

QStringList GeoModuleCandidates() {
    // The real path through /proc/self/exe means a symbolic link to the program does not move the
    // search.
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QDir folder = QFileInfo(program).absoluteDir();
    const QString name = QLatin1String(kGeoModuleFile);
    return {QDir::cleanPath(folder.filePath(name)),
            QDir::cleanPath(folder.filePath(QStringLiteral("lib/velmarin/") + name)),
            QDir::cleanPath(folder.filePath(QStringLiteral("../lib/velmarin/") + name))};
}

const TGeoModule& LoadGeoModule(const QString& file) {
    if (!QFileInfo(file).isFile())
        throw Exception(moduleMessage(file, QStringLiteral("no existe")));
    // Every symbol is bound now: a module missing one fails here, with a
    // message, instead of ending the program at its first call.
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        throw Exception(moduleMessage(
            file, QStringLiteral("no es una biblioteca que este sistema pueda cargar (%1)")
                      .arg(QString::fromLocal8Bit(reason ? reason : ""))));
    }
    using TEntry = const TGeoModule* (*)();
    auto entry = reinterpret_cast<TEntry>(dlsym(handle, kGeoModuleEntry));
    const TGeoModule* module = entry ? entry() : nullptr;
    if (!module) {
        // Each rejection closes the handle before throwing.
        dlclose(handle);
        throw Exception(moduleMessage(
            file, QStringLiteral("no es el módulo geográfico de este programa (no tiene %1)")
                      .arg(QLatin1String(kGeoModuleEntry))));
    }
    // Checking the size catches a table laid out differently even when the version numbers agree.
    if (module->Version != kGeoModuleVersion || module->Size != sizeof(TGeoModule)) {
        dlclose(handle);
        throw Exception(
            moduleMessage(file, QStringLiteral("es de otra versión del programa (%1, se espera %2)")
                                    .arg(module->Version)
                                    .arg(kGeoModuleVersion)));
    }
    return *module;
}

const TGeoModule& GeoModule() {
    // Once the module is loaded, this acquire load lets callers skip the lock.
    if (const TGeoModule* module = loaded.load(std::memory_order_acquire)) return *module;
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    // The second check, under the lock, keeps two threads that both saw null from loading the
    // module twice.
    if (const TGeoModule* module = loaded.load(std::memory_order_acquire)) return *module;
    const QStringList candidates = GeoModuleCandidates();
    for (const QString& file : candidates)
        if (QFileInfo(file).isFile()) {
            const TGeoModule& module = LoadGeoModule(file);
            // Release pairs with the acquire loads, so a thread that sees the pointer also sees
            // the table behind it.
            loaded.store(&module, std::memory_order_release);
            return module;
        }
    throw Exception(
        QStringLiteral("No se encuentra el módulo geográfico %1 junto al programa (se buscó en %2)")
            .arg(QLatin1String(kGeoModuleFile), QDir::toNativeSeparators(candidates.join(u", "))));
}

bool GeoModuleLoaded() {
    return loaded.load(std::memory_order_acquire) != nullptr;
}

} // namespace vm
