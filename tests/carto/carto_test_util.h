// Builders shared by the shape tests.
#pragma once

#include "carto/shaperecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace vm::test {

using Ring = std::vector<TShapePoint>;

inline TShapeRecord polyOf(TShapeType type, const std::vector<Ring>& parts) {
    int32_t n = 0;
    for (const Ring& r : parts)
        n += int32_t(r.size());
    TShapeRecord rec = TShapeRecord::MakePoly(type, int32_t(parts.size()), n);
    int32_t at = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
        rec.SetPartStart(int32_t(p), at);
        for (const TShapePoint& q : parts[p])
            rec.SetPoint(at++, q);
    }
    return rec;
}

inline Ring square(double x0, double y0, double side, bool clockwise = false) {
    Ring r{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}};
    if (clockwise) std::reverse(r.begin(), r.end());
    return r;
}

inline TShapeRecord multiPointOf(const Ring& points) {
    TShapeRecord rec = TShapeRecord::MakeMultiPoint(int32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        rec.SetPoint(int32_t(i), points[i]);
    rec.SetStoredBox({-1, -2, 3, 4});
    return rec;
}

// Expects fn to throw E with exactly the message.
template <typename E> void expectError(const std::function<void()>& fn, const QString& message) {
    try {
        fn();
        ADD_FAILURE() << "no exception, expected: " << message.toStdString();
    } catch (const E& e) {
        EXPECT_EQ(e.message(), message);
    }
}

} // namespace vm::test
