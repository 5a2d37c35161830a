// A point or a direction on a plane, in doubles, for the fits that place a
// symbol's grid as a whole: the oblique fit and the position's refinement.
#pragma once

namespace glim {

struct PlaneVector {
    double x;
    double y;
};

inline PlaneVector operator+(PlaneVector a, PlaneVector b) {
    return {a.x + b.x, a.y + b.y};
}
inline PlaneVector operator-(PlaneVector a, PlaneVector b) {
    return {a.x - b.x, a.y - b.y};
}
inline PlaneVector operator*(PlaneVector a, double k) {
    return {a.x * k, a.y * k};
}
inline PlaneVector operator*(double k, PlaneVector a) {
    return {k * a.x, k * a.y};
}
inline double dot(PlaneVector a, PlaneVector b) {
    return a.x * b.x + a.y * b.y;
}
inline double cross(PlaneVector a, PlaneVector b) {
    return a.x * b.y - a.y * b.x;
}

}  // namespace glim
