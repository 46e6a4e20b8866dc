#include "nodereduction.h"

#include "shapecodec.h"

#include <cmath>
#include <vector>

namespace vm {
namespace {

// Running sums of one run's scaled coordinates.
struct TRunSums {
    double sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0;
    int32_t count = 0;

    void Add(double x, double y) {
        ++count;
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    }

    // The correlation coefficient; 1 (a straight run) when the spread
    // vanishes or the arithmetic fails.
    double Correlation() const {
        const double c = count;
        const double d = (c * sxx - sx * sx) * (c * syy - sy * sy);
        const double num = c * sxy - sx * sy;
        if (!std::isfinite(d) || !std::isfinite(num) || d < 0 || std::abs(d) <= 1e-16) return 1.0;
        const double r = num / std::sqrt(d);
        return std::isfinite(r) ? r : 1.0;
    }
};

// The points written so far, never more than the input holds.
class TWorkPoints {
public:
    explicit TWorkPoints(int32_t capacity) : capacity_(size_t(capacity)) {
        points_.reserve(capacity_);
    }

    void BeginPart() { partFirst_ = points_.size(); }
    int32_t PartCount() const { return int32_t(points_.size() - partFirst_); }
    int32_t Count() const { return int32_t(points_.size()); }
    const std::vector<TShapePoint>& Points() const { return points_; }

    // A point equal to the one just written in the same part is not repeated;
    // the comparison stays inside the part so a ring that starts where the
    // previous part ended keeps its first point.
    void Emit(TShapePoint p) {
        if (PartCount() > 0 && points_.back() == p) return;
        if (points_.size() >= capacity_)
            throw EShapeException(QStringLiteral("Invalid shape record!"));
        points_.push_back(p);
    }

    void ReplacePart(const TShapeRecord& record, TShapeRecord::TPartRange r) {
        points_.resize(partFirst_);
        for (int32_t i = r.First; i < r.End; ++i) {
            if (points_.size() >= capacity_)
                throw EShapeException(QStringLiteral("Invalid shape record!"));
            points_.push_back(record.Point(i));
        }
    }

private:
    std::vector<TShapePoint> points_;
    size_t capacity_;
    size_t partFirst_ = 0;
};

void reducePart(const TShapeRecord& record, TShapeRecord::TPartRange r, double scale, double error,
                TWorkPoints& w) {
    int32_t anchor = r.First;
    TRunSums sums;
    int32_t i = r.First;
    while (i < r.End) {
        if (i == r.End - 1) {
            w.Emit(record.Point(anchor));
            w.Emit(record.Point(i));
            break;
        }
        const TShapePoint p = record.Point(i);
        sums.Add(p.Fx * scale, p.Fy * scale);
        if (sums.count > 2 && std::abs(sums.Correlation()) < error) {
            // The run bends here: keep its anchor and start again from the
            // point before, taking point i once more.
            w.Emit(record.Point(anchor));
            anchor = i - 1;
            sums = TRunSums();
            continue;
        }
        ++i;
    }
}

} // namespace

TShapeRecord ReduceShapeNodes(const TShapeRecord& record, double scale, double error) {
    if (!record.IsPoly())
        throw EShapeException(QStringLiteral("Can only reduce nodes form a Polyline or Polygon"));
    const bool polygon = record.EsriType() == esriPolygon;
    const int32_t minimum = polygon ? 4 : 2;
    const int32_t parts = record.NumParts();
    TWorkPoints w(record.NumPoints());
    std::vector<int32_t> starts(size_t(parts), 0);
    for (int32_t part = 0; part < parts; ++part) {
        starts[size_t(part)] = w.Count();
        w.BeginPart();
        const TShapeRecord::TPartRange r = record.PartRange(part);
        reducePart(record, r, scale, error, w);
        if (w.PartCount() < minimum) w.ReplacePart(record, r);
    }
    TShapeRecord out = TShapeRecord::MakePoly(record.Type(), parts, w.Count());
    for (int32_t part = 0; part < parts; ++part)
        out.SetPartStart(part, starts[size_t(part)]);
    for (int32_t i = 0; i < w.Count(); ++i)
        out.SetPoint(i, w.Points()[size_t(i)]);
    out.SetStoredBox(record.StoredBox());
    return out;
}

QByteArray ReduceBlobNodes(const QByteArray& blob, double scale, double error) {
    if (blob.isEmpty()) return blob;
    const TShapeBlob decoded = DecodeShapeBlob(blob);
    const TShapeType named = decoded.Header.ShapeType; // shNull unless the header stores a type
    if (named != TShapeType::shNull && named != TShapeType::shPolyLine &&
        named != TShapeType::shPolygon)
        return blob;
    if (!decoded.Record) return blob;
    return EncodeShapeBlob(decoded.Header, ReduceShapeNodes(*decoded.Record, scale, error));
}

} // namespace vm
