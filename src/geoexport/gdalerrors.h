// GDAL on our terms: its drivers registered once per process, and its
// failures collected while a block runs instead of printed, so that the
// caller can fail with GDAL's own text.
#pragma once

#include <QString>

#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

namespace vm {

inline void RegisterGdalDrivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// The first failure GDAL reports while the object lives (on this thread).
class TGdalErrors {
public:
    TGdalErrors() { CPLPushErrorHandlerEx(&TGdalErrors::handle, this); }
    ~TGdalErrors() { CPLPopErrorHandler(); }
    TGdalErrors(const TGdalErrors&) = delete;
    TGdalErrors& operator=(const TGdalErrors&) = delete;

    const QString& First() const { return first_; }

private:
    static void CPL_STDCALL handle(CPLErr level, CPLErrorNum, const char* message) {
        auto* self = static_cast<TGdalErrors*>(CPLGetErrorHandlerUserData());
        if (self && level >= CE_Failure && self->first_.isEmpty())
            self->first_ = QString::fromUtf8(message);
    }
    QString first_;
};

} // namespace vm
