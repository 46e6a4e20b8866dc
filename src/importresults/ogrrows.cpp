/*
 * Implements TSourceRows for spreadsheets and dBase tables by opening the file read-only with
 * GDAL's vector API and walking its first layer feature by feature, every field as text. The
 * constructor sets per-thread driver options, opens the dataset, counts its features and rewinds.
 * Next can first give the field names as a header row and then one feature per call. The
 * destructor closes the dataset and clears the options. GDAL failures become EImportError carrying
 * GDAL's last message.
 */
#include "ogrrows.h"

#include "geoexport/gdalerrors.h"

#include <QFile>
#include <QFileInfo>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>

namespace vm {
namespace {

// When GDAL left no message, a generic "format not recognised" text is used so the error is never
// blank.
QString lastGdalError() {
    const QString text = QString::fromUtf8(CPLGetLastErrorMsg()).trimmed();
    return text.isEmpty() ? QStringLiteral("formato no reconocido") : text;
}

// Name and value pairs for the three spreadsheet drivers. The constructor sets them only when
// there is no header row, while the destructor clears them in every case.
const char* const kSheetOptions[][2] = {
    {"OGR_XLSX_HEADERS", "DISABLE"}, {"OGR_XLSX_FIELD_TYPES", "STRING"},
    {"OGR_ODS_HEADERS", "DISABLE"},  {"OGR_ODS_FIELD_TYPES", "STRING"},
    {"OGR_XLS_HEADERS", "DISABLE"},  {"OGR_XLS_FIELD_TYPES", "STRING"}};

// A sheet or dBase table through OGR: every field as text.
class TOgrRows : public TSourceRows {
public:
    TOgrRows(const QString& fileName, bool headerRow)
        : TSourceRows(fileName), headerRow_(headerRow) {
        RegisterGdalDrivers();
        // Spreadsheets: no header guessing (a preamble would defeat it) and
        // every cell as text.  The spreadsheet drivers of GDAL 3.6 take
        // these as configuration options, and read the sheet only when its
        // rows are first asked for: the options stay set while the reader
        // lives (on this thread).
        if (!headerRow)
            for (const auto& o : kSheetOptions)
                CPLSetThreadLocalConfigOption(o[0], o[1]);
        // Clearing GDAL's error state first makes lastGdalError report this open and not an
        // earlier call.
        CPLErrorReset();
        const QByteArray path = QFile::encodeName(fileName);
        dataset_ = GDALOpenEx(path.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr,
                              nullptr);
        // A dataset without layers is refused like one that failed to open.
        if (!dataset_ || GDALDatasetGetLayerCount(dataset_) < 1)
            throw EImportError(QStringLiteral("%1: no se puede leer como hoja de cálculo o tabla "
                                              "dBase (%2)")
                                   .arg(QFileInfo(fileName).fileName(), lastGdalError()));
        layer_ = GDALDatasetGetLayer(dataset_, 0);
        // The forced count may scan the file. It only feeds Progress, which falls back to 0 when
        // the count is not positive.
        total_ = OGR_L_GetFeatureCount(layer_, TRUE);
        Rewind();
    }
    ~TOgrRows() override {
        if (dataset_) GDALClose(dataset_);
        for (const auto& o : kSheetOptions)
            CPLSetThreadLocalConfigOption(o[0], nullptr);
    }

    bool Next(QStringList& fields, qint64& line) override {
        fields.clear();
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer_);
        const int count = OGR_FD_GetFieldCount(defn);
        if (headerRow_ && !headerGiven_) {
            headerGiven_ = true;
            for (int i = 0; i < count; ++i)
                fields << QString::fromUtf8(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, i)));
            line = 1;
            return true;
        }
        // The error state is reset so that a null feature can be told apart: a failure or worse
        // throws, naming the row after the last one read, and otherwise the layer has ended.
        CPLErrorReset();
        OGRFeatureH feature = OGR_L_GetNextFeature(layer_);
        if (!feature) {
            if (CPLGetLastErrorType() >= CE_Failure)
                throw EImportError(QStringLiteral("%1, fila %2: %3")
                                       .arg(QFileInfo(FileName()).fileName())
                                       .arg(row_ + 1)
                                       .arg(lastGdalError()));
            return false;
        }
        ++row_;
        for (int i = 0; i < count; ++i)
            fields << (OGR_F_IsFieldSetAndNotNull(feature, i)
                           ? QString::fromUtf8(OGR_F_GetFieldAsString(feature, i))
                           : QString());
        // Sheet rows are numbered as the spreadsheet shows them.
        const GIntBig fid = OGR_F_GetFID(feature);
        line = headerRow_ ? row_ + 1 : (fid >= 0 ? fid : row_);
        OGR_F_Destroy(feature);
        return true;
    }
    // Rewind restarts the layer and the header, so Next gives the same sequence again.
    void Rewind() override {
        OGR_L_ResetReading(layer_);
        row_ = 0;
        headerGiven_ = false;
    }
    double Progress() const override { return total_ > 0 ? double(row_) / double(total_) : 0.0; }
    QString Form() const override {
        return QStringLiteral("%1 (GDAL/OGR)")
            .arg(QString::fromUtf8(GDALGetDriverShortName(GDALGetDatasetDriver(dataset_))));
    }

private:
    bool headerRow_;
    GDALDatasetH dataset_ = nullptr;
    OGRLayerH layer_ = nullptr;
    GIntBig total_ = 0;
    qint64 row_ = 0;
    bool headerGiven_ = false;
};

} // namespace

std::unique_ptr<TSourceRows> MakeOgrRows(const QString& fileName, bool headerRow) {
    return std::make_unique<TOgrRows>(fileName, headerRow);
}

} // namespace vm
